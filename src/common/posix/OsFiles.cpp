#include "common/DirSync.h"
#include "common/Errors.h"
#include "common/OsFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace common {

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

int fdOf(std::intptr_t h) { return int(h); }

} // namespace

OsFile OsFile::open(const QString& path, Mode mode)
{
    const QByteArray p = native(path);
    if (p.isEmpty())
        throw IoError(IoError::FileNotFound);
    const int flags = mode == Mode::Read ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC;
    int fd;
    do {
        fd = ::open(p.constData(), flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        IoError::throwErrno(errno);
    OsFile f(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        IoError::throwErrno(errno);
    if (S_ISDIR(st.st_mode))
        IoError::throwErrno(EISDIR);
    return f;
}

OsFile::OsFile(OsFile&& other) noexcept : handle_(std::exchange(other.handle_, kNone)) {}

OsFile& OsFile::operator=(OsFile&& other) noexcept
{
    if (this != &other) {
        if (isOpen())
            ::close(fdOf(handle_));
        handle_ = std::exchange(other.handle_, kNone);
    }
    return *this;
}

OsFile::~OsFile()
{
    if (isOpen())
        ::close(fdOf(handle_));
}

qint64 OsFile::read(char* buffer, qint64 max)
{
    for (;;) {
        const ssize_t n = ::read(fdOf(handle_), buffer, size_t(max));
        if (n >= 0)
            return n;
        if (errno != EINTR)
            IoError::throwErrno(errno);
    }
}

void OsFile::writeAll(const char* data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::write(fdOf(handle_), data + done, size_t(size - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            IoError::throwErrno(errno);
        }
        done += n;
    }
}

qint64 OsFile::size() const
{
    struct stat st {};
    if (::fstat(fdOf(handle_), &st) != 0)
        IoError::throwErrno(errno);
    return st.st_size;
}

void OsFile::sync()
{
    if (::fsync(fdOf(handle_)) != 0)
        IoError::throwErrno(errno);
}

void OsFile::close()
{
    if (!isOpen())
        return;
    const int fd = fdOf(std::exchange(handle_, kNone));
    // After EINTR the descriptor is gone on Linux; only a real failure is reported.
    if (::close(fd) != 0 && errno != EINTR)
        IoError::throwErrno(errno);
}

TempFile::TempFile(const QString& target)
{
    const QFileInfo fi(target);
    QByteArray name = native(fi.dir().filePath(QStringLiteral(".") + fi.fileName() + QStringLiteral(".tmpXXXXXX")));
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        IoError::throwErrno(errno);
    file_ = OsFile(fd);
    path_ = QFile::decodeName(name);
}

TempFile::~TempFile()
{
    file_ = OsFile();
    if (!path_.isEmpty())
        ::unlink(native(path_).constData());
}

void TempFile::writeAndSync(const QByteArray& bytes, const QString& permissionsOf)
{
    file_.writeAll(bytes.constData(), bytes.size());
    mode_t mode;
    struct stat st {};
    if (::stat(native(permissionsOf).constData(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fdOf(file_.handle_), mode) != 0)
        IoError::throwErrno(errno);
    file_.sync();
    file_.close();
}

void TempFile::renameTo(const QString& target)
{
    replaceFile(path_, target);
    path_.clear();
}

void replaceFile(const QString& from, const QString& to)
{
    if (::rename(native(from).constData(), native(to).constData()) != 0)
        IoError::throwErrno(errno);
}

bool isWritableOrMissing(const QString& path)
{
    struct stat st {};
    if (::stat(native(path).constData(), &st) != 0) {
        if (errno == ENOENT)
            return true;
        IoError::throwErrno(errno);
    }
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && ::access(native(path).constData(), W_OK) == 0;
}

void removeFile(const QString& path)
{
    if (::unlink(native(path).constData()) != 0 && errno != ENOENT)
        IoError::throwErrno(errno);
}

QStringList listDirectory(const QString& directory)
{
    DIR* dir = ::opendir(native(directory).constData());
    if (!dir)
        IoError::throwErrno(errno);
    QStringList names;
    errno = 0;
    while (dirent* e = ::readdir(dir)) {
        const QString name = QFile::decodeName(e->d_name);
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            names << name;
        errno = 0;
    }
    const int err = errno;
    ::closedir(dir);
    if (err != 0)
        IoError::throwErrno(err);
    return names;
}

FileId fileIdOf(const QString& path)
{
    struct stat st {};
    if (::stat(native(path).constData(), &st) != 0)
        IoError::throwErrno(errno);
    FileId id;
    id.volume = st.st_dev;
    id.index = st.st_ino;
    id.size = st.st_size;
    id.mtimeSec = st.st_mtim.tv_sec;
    id.mtimeNsec = st.st_mtim.tv_nsec;
    return id;
}

void syncDirectory(const QString& directory)
{
    const int fd = ::open(native(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        IoError::throwErrno(errno);
    const int rc = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    if (rc != 0)
        IoError::throwErrno(err);
}

QString userDataParent()
{
    return QDir::homePath();
}

} // namespace common
