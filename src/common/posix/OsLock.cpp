#include "common/OsLock.h"
#include "common/Errors.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace common {

OsFolderLock::~OsFolderLock()
{
    unlock();
}

bool OsFolderLock::tryLock(const QString& folder)
{
    unlock();
    // The folder itself: the tables are replaced by rename, so a lock on one of their files
    // would guard an inode about to disappear.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        IoError::throwErrno(errno);
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK)
            return false;
        IoError::throwErrno(err);
    }
    handle_ = fd;
    return true;
}

void OsFolderLock::unlock()
{
    if (handle_ < 0)
        return;
    ::flock(int(handle_), LOCK_UN);
    ::close(int(handle_));
    handle_ = -1;
}

void announceRunningProgram() {}

} // namespace common
