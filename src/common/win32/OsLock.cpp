/*
 * Keeps a folder to one holder at a time by locking one byte of a hidden file in it. The lock
 * belongs to the open handle in handle_, where -1 means none, and unlock() leaves the file itself
 * in place.
 */
#include "common/OsLock.h"
#include "common/Errors.h"
#include "win32/WinError.h"

#include <QDir>

namespace common {

namespace {
// The lock file's name in the folder; it holds no data.
constexpr wchar_t kLockFile[] = L"PLUFELT.LCK";
} // namespace

OsFolderLock::~OsFolderLock()
{
    unlock();
}

bool OsFolderLock::tryLock(const QString& folder)
{
    // A lock already held is given up first, even if the new attempt then fails.
    unlock();
    const std::wstring path = wide(QDir(folder).filePath(QString::fromWCharArray(kLockFile)));
    const HANDLE fh = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (fh == INVALID_HANDLE_VALUE)
        throwLastError();
    OVERLAPPED at{};
    // Locks one byte at offset 0, which Windows allows even in an empty file. False means another
    // holder; other failures throw.
    if (!LockFileEx(fh, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        const DWORD err = GetLastError();
        CloseHandle(fh);
        if (err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING)
            return false;
        throw IoError(ioCodeFromWindows(err));
    }
    handle_ = reinterpret_cast<std::intptr_t>(fh);
    return true;
}

void OsFolderLock::unlock()
{
    if (handle_ == -1)
        return;
    const HANDLE fh = reinterpret_cast<HANDLE>(handle_);
    // The range must match the one locked: offset 0, length 1.
    OVERLAPPED at{};
    UnlockFileEx(fh, 0, 1, 0, &at);
    CloseHandle(fh);
    handle_ = -1;
}

void announceRunningProgram()
{
    // Kept open until the process ends; installer/plufeltolto.nsi looks for this name.
    static const HANDLE running = CreateMutexW(nullptr, FALSE, L"plufeltolto-fut");
    (void)running;
}

} // namespace common
