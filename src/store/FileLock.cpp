#include "store/FileLock.h"

#include "common/DirSync.h"
#include "common/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <cerrno>
#include <chrono>
#include <map>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

namespace {

struct Held {
    int fd = -1;
    int depth = 0;
};

std::map<QString, Held>& heldLocks()
{
    static std::map<QString, Held> locks;
    return locks;
}

// Another copy holds the lock only for the few milliseconds of a write; waiting longer than
// this means it hangs, and the user gets a message instead of a frozen window.
constexpr auto lockTimeout = std::chrono::seconds(10);

} // namespace

DirLock::DirLock(const QString& directory)
{
    // One key per directory however it is spelt, so nesting is recognised.
    key_ = QFileInfo(directory).canonicalFilePath();
    if (key_.isEmpty())
        key_ = QDir(directory).absolutePath();
    Held& h = heldLocks()[key_];
    if (h.depth > 0) {
        ++h.depth;
        return;
    }
    const QByteArray path = QFile::encodeName(key_);
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        heldLocks().erase(key_);
        common::IoError::throwErrno(err);
    }
    const auto deadline = std::chrono::steady_clock::now() + lockTimeout;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        if ((err != EWOULDBLOCK && err != EINTR) || std::chrono::steady_clock::now() > deadline) {
            ::close(fd);
            heldLocks().erase(key_);
            if (err == EWOULDBLOCK)
                throw common::DatabaseError(QStringLiteral(
                    "A PLU táblát egy másik program használja (írja). Próbálja újra néhány másodperc múlva."));
            common::IoError::throwErrno(err);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    h.fd = fd;
    h.depth = 1;
}

DirLock::~DirLock()
{
    auto it = heldLocks().find(key_);
    if (it == heldLocks().end())
        return;
    if (--it->second.depth == 0) {
        ::flock(it->second.fd, LOCK_UN);
        ::close(it->second.fd);
        heldLocks().erase(it);
    }
}

FileId fileIdOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        common::IoError::throwErrno(errno);
    FileId id;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.size = st.st_size;
    id.mtimeSec = st.st_mtim.tv_sec;
    id.mtimeNsec = st.st_mtim.tv_nsec;
    return id;
}

QStringList removeStaleTemporaries(const QString& directory, const QStringList& tableBaseNames)
{
    DirLock lock(directory);
    QStringList alternatives;
    for (const QString& base : tableBaseNames)
        alternatives << QRegularExpression::escape(base);
    // mkostemp's six characters: letters and digits.
    const QRegularExpression ours(QStringLiteral("^\\.(%1)\\.(db|px)\\.tmp[A-Za-z0-9]{6}$").arg(alternatives.join(u'|')),
                                  QRegularExpression::CaseInsensitiveOption);
    QStringList removed;
    const QDir dir(directory);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks)) {
        if (!ours.match(name).hasMatch())
            continue;
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (::unlink(path.constData()) == 0)
            removed << name;
    }
    if (!removed.isEmpty())
        common::syncDirectory(QDir(directory).absolutePath());
    return removed;
}

void renameDurable(const QString& from, const QString& to)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        common::IoError::throwErrno(errno);
    common::syncDirectory(QFileInfo(to).absolutePath());
}

} // namespace store
