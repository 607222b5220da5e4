#include "common/Errors.h"

#include <cerrno>

namespace common {

QString IoError::textFor(int code)
{
    switch (code) {
    case FileNotFound: return QStringLiteral("File not found");
    case InvalidFilename: return QStringLiteral("Invalid filename");
    case TooManyOpenFiles: return QStringLiteral("Too many open files");
    case AccessDenied: return QStringLiteral("File access denied");
    case ReadBeyondEnd: return QStringLiteral("Read beyond end of file");
    case DiskFull: return QStringLiteral("Disk full");
    case InvalidNumericInput: return QStringLiteral("Invalid numeric input");
    default: return QStringLiteral("I/O error %1").arg(code);
    }
}

std::optional<int> IoError::codeFromErrno(int err)
{
    switch (err) {
    case ENOENT:
    case ENOTDIR: return FileNotFound;
    case ENAMETOOLONG:
    case EINVAL: return InvalidFilename;
    case EMFILE:
    case ENFILE: return TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EWOULDBLOCK: return AccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return DiskFull;
    default: return std::nullopt;
    }
}

IoError IoError::fromErrno(int err)
{
    if (const auto code = codeFromErrno(err))
        return IoError(*code);
    return IoError(err, QStringLiteral("I/O error %1").arg(err));
}

} // namespace common
