#pragma once
// Files through the operating system, one seam for every layer above: POSIX descriptors on
// Linux, Win32 handles on Windows (the bodies are in posix/ and win32/, chosen by the build).
// Every failure throws IoError with the code of the step that failed: errno mapped on POSIX,
// the system's own error code on Windows (the codes the error texts are written in).
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace common {

class OsFile {
public:
    enum class Mode { Read, Write }; // Write creates or empties the file
    // Never waits: a FIFO, a socket or a block device is refused (NotRegularFileError) before
    // it is opened, and a character device is opened without waiting (a read or write that
    // would wait fails). A folder cannot be opened as a file ("File access denied" everywhere).
    static OsFile open(const QString& path, Mode mode);

    OsFile() = default;
    OsFile(OsFile&& other) noexcept;
    OsFile& operator=(OsFile&& other) noexcept;
    OsFile(const OsFile&) = delete;
    OsFile& operator=(const OsFile&) = delete;
    ~OsFile(); // closes quietly (an exception path); close() reports

    bool isOpen() const { return handle_ != kNone; }
    qint64 read(char* buffer, qint64 max); // 0 at the end of the file
    void writeAll(const char* data, qint64 size);
    qint64 size() const;
    void sync(); // the data on the disk
    void close();

private:
    friend class TempFile;
    static constexpr std::intptr_t kNone = -1;
    explicit OsFile(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_ = kNone;
};

// A new file beside a target, named "." + the target's name + ".tmp" + six characters, to be
// renamed over the target once complete; removed by the destructor unless renamed.
class TempFile {
public:
    explicit TempFile(const QString& target);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    // Writes everything, gives the file the permissions of permissionsOf (when it exists),
    // flushes it to the disk and closes it.
    void writeAndSync(const QByteArray& bytes, const QString& permissionsOf);
    // The same in steps, for contents written piece by piece.
    void write(const char* data, qint64 size);
    void finish(const QString& permissionsOf);
    // Replaces the target by this file (the folder is not flushed: see syncDirectory).
    void renameTo(const QString& target);
    QString path() const { return path_; }

private:
    QString path_;
    OsFile file_;
};

// Renames over an existing file in one step. On Windows the move is written through; on POSIX
// the caller flushes the folder (syncDirectory) once its renames are done.
void replaceFile(const QString& from, const QString& to);
// False when the file exists and this user may not write it (POSIX: no write permission bit
// set, or access(W_OK) refused; Windows: the read-only attribute). Throws IoError when the file
// cannot be examined.
bool isWritableOrMissing(const QString& path);
// Removes a file; one that is already gone is no error.
void removeFile(const QString& path);

// What a path is, its symbolic links followed. Throws IoError when it cannot be examined.
enum class FileKind { Missing, Regular, CharacterDevice, Folder, Other };
FileKind fileKindOf(const QString& path);

// The names of a folder's entries (without "." and ".."), in no particular order.
QStringList listDirectory(const QString& directory);

// Identity of a file's current contents, to notice that another process replaced or changed
// it: device and inode (volume and file index on Windows), size and modification time. The
// time of its last change of any kind comes with it: a program that sets the write time back
// cannot set that one back, but a change of permissions or attributes (a backup clearing the
// archive flag) moves it too, so it tells "unchanged for sure", not "changed".
struct FileId {
    quint64 volume = 0, index = 0;
    qint64 size = -1, mtimeSec = 0, mtimeNsec = 0, ctimeSec = 0, ctimeNsec = 0;
    // When the identity was taken, the last write lay further back than timestamps can blur
    // (FAT keeps two seconds), and the last change of any kind further back than a clock tick:
    // any later write gives the file another identity. A write within the same tick as the one
    // before may leave every field as it was, so an identity taken just after a write proves
    // nothing about the contents it is later found with.
    bool settled = false;
    bool operator==(const FileId& o) const
    {
        return volume == o.volume && index == o.index && size == o.size && mtimeSec == o.mtimeSec
            && mtimeNsec == o.mtimeNsec;
    }
    // The same identity and no change of any kind since: the contents are those of then.
    bool unchangedSince(const FileId& earlier) const
    {
        return *this == earlier && ctimeSec == earlier.ctimeSec && ctimeNsec == earlier.ctimeNsec;
    }
};
FileId fileIdOf(const QString& path);
// How far back the last write and the last change must lie for an identity to be settled.
inline constexpr qint64 kWriteTimeSlackNs = 3'000'000'000;
inline constexpr qint64 kChangeTimeSlackNs = 50'000'000;
inline bool isSettledAt(const FileId& id, qint64 nowSec, qint64 nowNsec)
{
    // Differences only: Windows counts its seconds from 1601, too many for nanoseconds.
    const auto agoNs = [&](qint64 sec, qint64 nsec) {
        const qint64 s = nowSec - sec;
        return s > 1'000'000 ? kWriteTimeSlackNs + 1 : s * 1'000'000'000 + (nowNsec - nsec);
    };
    return agoNs(id.mtimeSec, id.mtimeNsec) > kWriteTimeSlackNs
        && agoNs(id.ctimeSec, id.ctimeNsec) > kChangeTimeSlackNs;
}

// The folder the user's data folder is made in: the home folder on Linux, the Documents
// folder on Windows (where the installer's Start-menu shortcut has always kept it).
QString userDataParent();

} // namespace common
