#include "common/Errors.h"

#include <cerrno>

// POSIX errno values mapped to the codes the error texts are written in (Windows uses its own
// error codes, which are those codes already).
namespace common {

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
