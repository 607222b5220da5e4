#pragma once
// An exclusive lock between processes over one folder's tables, held while a handle is open and
// released by the system when its holder dies. POSIX: flock on the folder itself (no extra
// file). Windows: a folder cannot be locked, so LockFileEx on a hidden lock file in it, which
// stays there (removing a lock file races with the next locker).
#include <QString>

#include <cstdint>

namespace common {

class OsFolderLock {
public:
    OsFolderLock() = default;
    ~OsFolderLock(); // unlocks
    OsFolderLock(const OsFolderLock&) = delete;
    OsFolderLock& operator=(const OsFolderLock&) = delete;

    // True when locked; false when another process holds the lock. Throws IoError otherwise.
    bool tryLock(const QString& folder);
    void unlock();

private:
    std::intptr_t handle_ = -1;
};

// Marks this process as a running copy of the window program for the rest of its life, so
// that the Windows installer can refuse to replace its files meanwhile (a named mutex there;
// nothing on Linux, where the package manager replaces files in use safely).
void announceRunningProgram();

} // namespace common
