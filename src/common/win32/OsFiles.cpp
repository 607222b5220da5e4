/*
 * Wraps Win32 file handles for reading, writing, replacing and identifying files, and reports
 * failed operations by throwing. An OsFile owns one handle and gives it up when moved from, closed
 * or destroyed. A TempFile is created beside its target, filled by write, flushed and closed by
 * finish, and put in place by renameTo; until that last step succeeds, its destructor deletes it.
 * fileKindOf and fileIdOf open a path only to look at it and close it again.
 */
#include "common/OsFiles.h"
#include "common/DirSync.h"
#include "common/Errors.h"
#include "win32/WinError.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <random>
#include <utility>

namespace common {

namespace {

HANDLE h(std::intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

// Shared in every way, as POSIX files are: another reader, a rename or a removal of a file
// this program has open must not fail because of it.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE openHandle(const QString& path, DWORD access, DWORD disposition,
                  DWORD attributes = FILE_ATTRIBUTE_NORMAL)
{
    // An empty path is reported as a missing file without asking the system.
    if (path.isEmpty())
        throw IoError(IoError::FileNotFound);
    const HANDLE fh =
        CreateFileW(wide(path).c_str(), access, kShareAll, nullptr, disposition, attributes, nullptr);
    if (fh == INVALID_HANDLE_VALUE)
        throwLastError();
    return fh;
}

} // namespace

OsFile OsFile::open(const QString& path, Mode mode)
{
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder cannot be opened: "File access denied".
    const HANDLE fh = mode == Mode::Read ? openHandle(path, GENERIC_READ, OPEN_EXISTING)
                                         : openHandle(path, GENERIC_WRITE, CREATE_ALWAYS);
    // The handle gets its owner before the pipe check, so the throw below closes it.
    OsFile f(reinterpret_cast<std::intptr_t>(fh));
    // A pipe's reads and writes could wait forever; a file or a device (NUL, COMn) is kept.
    if (GetFileType(fh) == FILE_TYPE_PIPE)
        throw NotRegularFileError(path);
    return f;
}

OsFile::OsFile(OsFile&& other) noexcept : handle_(std::exchange(other.handle_, kNone)) {}

OsFile& OsFile::operator=(OsFile&& other) noexcept
{
    // Without this test a self-move would close the handle and then keep its dead value.
    if (this != &other) {
        if (isOpen())
            CloseHandle(h(handle_));
        handle_ = std::exchange(other.handle_, kNone);
    }
    return *this;
}

OsFile::~OsFile()
{
    // A failed close goes unnoticed here, since a destructor must not throw; a caller who needs to
    // know calls close() first.
    if (isOpen())
        CloseHandle(h(handle_));
}

// May return less than max, and returns 0 at the end of the file. One call asks for at most 1 GiB,
// which keeps the count within a DWORD.
qint64 OsFile::read(char* buffer, qint64 max)
{
    DWORD got = 0;
    const DWORD want = DWORD(std::min<qint64>(max, 1 << 30));
    if (!ReadFile(h(handle_), buffer, want, &got, nullptr))
        throwLastError();
    return got;
}

void OsFile::writeAll(const char* data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        DWORD put = 0;
        const DWORD want = DWORD(std::min<qint64>(size - done, 1 << 30));
        if (!WriteFile(h(handle_), data + done, want, &put, nullptr))
            throwLastError();
        // A write that succeeds but stores nothing would keep this loop going for ever, so it is
        // taken as a full disk.
        if (put == 0)
            throw IoError(IoError::DiskFull);
        done += put;
    }
}

qint64 OsFile::size() const
{
    LARGE_INTEGER s;
    if (!GetFileSizeEx(h(handle_), &s))
        throwLastError();
    return s.QuadPart;
}

// FlushFileBuffers needs write access, so this is for files opened for writing.
void OsFile::sync()
{
    if (!FlushFileBuffers(h(handle_)))
        throwLastError();
}

void OsFile::close()
{
    if (!isOpen())
        return;
    // handle_ is emptied before CloseHandle reports, so after a failure the destructor does not
    // close the same handle a second time.
    if (!CloseHandle(h(std::exchange(handle_, kNone))))
        throwLastError();
}

TempFile::TempFile(const QString& target)
{
    const QFileInfo fi(target);
    // The name stays in the target's folder, because replaceFile cannot move a file to another
    // volume. For PLU.DAT it is ".PLU.DAT.tmp" and six random characters.
    const QString stem = fi.dir().filePath(QStringLiteral(".") + fi.fileName() + QStringLiteral(".tmp"));
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 rng(seed());
    for (int attempt = 0;; ++attempt) {
        QString name = stem;
        // sizeof counts the closing zero of kChars; taking 1 off leaves indexes 0 to 61, the
        // letters and digits.
        for (int i = 0; i < 6; ++i)
            name += QLatin1Char(kChars[rng() % (sizeof kChars - 1)]);
        // CREATE_NEW fails if the name exists, so another program's file is never opened or
        // emptied; the loop then draws a new name.
        const HANDLE fh = CreateFileW(wide(name).c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (fh != INVALID_HANDLE_VALUE) {
            file_ = OsFile(reinterpret_cast<std::intptr_t>(fh));
            path_ = name;
            return;
        }
        // Only a name clash is worth another try, and the 101st clash is thrown like any other
        // error.
        if (GetLastError() != ERROR_FILE_EXISTS || attempt >= 100)
            throwLastError();
    }
}

TempFile::~TempFile()
{
    // Closed before the deletion, since Windows keeps a deleted file's name in use while a handle
    // is open.
    file_ = OsFile();
    if (!path_.isEmpty())
        DeleteFileW(wide(path_).c_str());
}

void TempFile::writeAndSync(const QByteArray& bytes, const QString& permissionsOf)
{
    write(bytes.constData(), bytes.size());
    finish(permissionsOf);
}

void TempFile::write(const char* data, qint64 size)
{
    file_.writeAll(data, size);
}

void TempFile::finish(const QString& permissionsOf)
{
    // The data is flushed before any rename, so the target's name does not come to stand for
    // contents not yet on disk. Nothing can be written after this, as the handle is closed.
    file_.sync();
    file_.close();
    // The replaced file's attributes, except that the result is no longer a temporary, hidden one.
    const DWORD attrs = GetFileAttributesW(wide(permissionsOf).c_str());
    // (A read-only target is not copied as such: the result could not be renamed over it.)
    const DWORD keep = attrs == INVALID_FILE_ATTRIBUTES ? 0 : attrs & FILE_ATTRIBUTE_ARCHIVE;
    // With no archive bit to carry over, or no file to take it from, FILE_ATTRIBUTE_NORMAL removes
    // the hidden mark set at creation.
    if (!SetFileAttributesW(wide(path_).c_str(), keep ? keep : FILE_ATTRIBUTE_NORMAL))
        throwLastError();
}

void TempFile::renameTo(const QString& target)
{
    replaceFile(path_, target);
    // Cleared only once the move has succeeded: an empty path tells the destructor there is
    // nothing to delete, while a throw above leaves the file to be removed.
    path_.clear();
}

void replaceFile(const QString& from, const QString& to)
{
    if (!MoveFileExW(wide(from).c_str(), wide(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throwLastError();
}

// Looks at the read-only attribute alone; access rights can still refuse a later write. A missing
// file or folder counts as writable.
bool isWritableOrMissing(const QString& path)
{
    const DWORD attrs = GetFileAttributesW(wide(path).c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) {
        const DWORD err = GetLastError();
        if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND)
            return true;
        throw IoError(ioCodeFromWindows(err));
    }
    return (attrs & FILE_ATTRIBUTE_READONLY) == 0;
}

void removeFile(const QString& path)
{
    if (DeleteFileW(wide(path).c_str()))
        return;
    const DWORD err = GetLastError();
    // A file already gone counts as removed, but a missing folder on the way to it still throws.
    if (err != ERROR_FILE_NOT_FOUND)
        throw IoError(ioCodeFromWindows(err));
}

FileKind fileKindOf(const QString& path)
{
    // No access asked for, so that looking never disturbs another program's open file.
    const HANDLE fh = CreateFileW(wide(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (fh == INVALID_HANDLE_VALUE) {
        const DWORD err = GetLastError();
        if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND)
            return FileKind::Missing;
        throw IoError(ioCodeFromWindows(err));
    }
    const DWORD type = GetFileType(fh);
    BY_HANDLE_FILE_INFORMATION info{};
    const bool isFolder = type == FILE_TYPE_DISK && GetFileInformationByHandle(fh, &info)
        && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    CloseHandle(fh);
    if (isFolder)
        return FileKind::Folder;
    if (type == FILE_TYPE_DISK)
        return FileKind::Regular;
    // Devices such as NUL are character devices; pipes fall under Other.
    return type == FILE_TYPE_CHAR ? FileKind::CharacterDevice : FileKind::Other;
}

QStringList listDirectory(const QString& directory)
{
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(wide(QDir(directory).filePath(QStringLiteral("*"))).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        throwLastError();
    QStringList names;
    DWORD err = ERROR_NO_MORE_FILES;
    do {
        const QString name = QString::fromWCharArray(found.cFileName);
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            names << name;
    } while (FindNextFileW(search, &found) || (err = GetLastError()) != ERROR_NO_MORE_FILES);
    FindClose(search);
    if (err != ERROR_NO_MORE_FILES)
        throw IoError(ioCodeFromWindows(err));
    return names;
}

FileId fileIdOf(const QString& path)
{
    // No access asked for: reading the identity must not disturb another copy's open file.
    const HANDLE fh = CreateFileW(wide(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (fh == INVALID_HANDLE_VALUE)
        throwLastError();
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO basic{};
    const BOOL ok = GetFileInformationByHandle(fh, &info)
        && GetFileInformationByHandleEx(fh, FileBasicInfo, &basic, sizeof basic);
    // Saved before CloseHandle, which may overwrite the last error.
    const DWORD err = GetLastError();
    CloseHandle(fh);
    if (!ok)
        throw IoError(ioCodeFromWindows(err));
    FileId id;
    id.volume = info.dwVolumeSerialNumber;
    // Windows hands out 64-bit values in halves: high 1 and low 5 make 4294967301.
    id.index = (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    id.size = (qint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    const quint64 t =
        (quint64(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
    // Windows counts time in steps of 100 ns from 1601, ten million a second: 25000003 becomes 2 s
    // and 500000300 ns.
    id.mtimeSec = qint64(t / 10000000);
    id.mtimeNsec = qint64(t % 10000000) * 100;
    // Zero where the file system keeps no such time (FAT).
    const quint64 c = quint64(basic.ChangeTime.QuadPart);
    id.ctimeSec = qint64(c / 10000000);
    id.ctimeNsec = qint64(c % 10000000) * 100;
    // The clock read after the file's times: a write they do not show comes later still.
    FILETIME nowFt{};
    GetSystemTimeAsFileTime(&nowFt);
    const quint64 now = (quint64(nowFt.dwHighDateTime) << 32) | nowFt.dwLowDateTime;
    // The clock is split in the same way and from the same starting year as the file's times;
    // otherwise the two could not be compared.
    id.settled = isSettledAt(id, qint64(now / 10000000), qint64(now % 10000000) * 100);
    return id;
}

void syncDirectory(const QString&)
{
    // Every rename went through MoveFileExW with MOVEFILE_WRITE_THROUGH.
}

QString userDataParent()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // With no documents folder known, the home folder stands in.
    return documents.isEmpty() ? QDir::homePath() : documents;
}

} // namespace common
