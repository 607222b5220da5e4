// Durable replacement of a table's files.
//
// Secondary indexes: we never write .XGn/.YGn (or .Xnn/.Ynn) files, and the .DB header does not
// list them (the engine finds them by file name; the header of a table with the "nevidx" index
// reads the same as one without). A rewritten table therefore must not keep index files beside
// it that describe the old records: writeTable removes every secondary index file of the table
// before the new .DB takes the old one's place. The name order lives in memory (the table layer
// sorts with a collator), so nothing is lost; a crash between the removal and the rename leaves
// the old table without its secondary index, never the new table with a stale one.
//
// Order of work: both new files are written to temporaries in the same folder and flushed;
// then the stale secondary indexes go; then the .DB is renamed over the old one (the moment
// the new table takes effect), then the .PX; then the folder is flushed. A failure before the
// .DB rename leaves the old .DB and .PX as they were and removes the temporaries. A .PX whose
// bytes would not change is not rewritten: the one there is flushed instead (cheap when it is
// on disk already) before the .DB rename, and its folder entry with the folder, so it is whole
// and indexes the new .DB exactly as the rewrite would.
#include "store/paradox/Paradox.h"

#include "common/DirSync.h"

#include "common/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace paradox {

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

// A temporary file beside the target; removed on destruction unless released.
class TempFile {
public:
    explicit TempFile(const QString& target)
    {
        const QFileInfo fi(target);
        path_ = native(fi.dir().filePath(QStringLiteral(".") + fi.fileName() + QStringLiteral(".tmpXXXXXX")));
        fd_ = ::mkostemp(path_.data(), O_CLOEXEC);
        if (fd_ < 0) {
            path_.clear();
            common::IoError::throwErrno(errno);
        }
    }
    ~TempFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (!path_.isEmpty())
            ::unlink(path_.constData());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    // Writes everything, sets the permissions and flushes the data to disk, then closes.
    void writeAndSync(const QByteArray& bytes, mode_t mode)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t w = ::write(fd_, bytes.constData() + done, size_t(bytes.size() - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                common::IoError::throwErrno(errno);
            }
            done += w;
        }
        if (::fchmod(fd_, mode) != 0 || ::fsync(fd_) != 0)
            common::IoError::throwErrno(errno);
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0)
            common::IoError::throwErrno(errno);
    }
    void renameTo(const QString& target)
    {
        if (::rename(path_.constData(), native(target).constData()) != 0)
            common::IoError::throwErrno(errno);
        path_.clear();
    }

private:
    QByteArray path_;
    int fd_ = -1;
};

mode_t modeFor(const QString& existing)
{
    struct stat st {};
    if (::stat(native(existing).constData(), &st) == 0)
        return st.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// True when the file holds exactly these bytes and they are on disk (it is flushed, so it does
// not matter who wrote it or whether they flushed it). Any failure counts as different.
bool alreadyOnDisk(const QString& path, const QByteArray& bytes)
{
    const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == bytes.size();
    QByteArray buf(same ? bytes.size() : 0, Qt::Uninitialized);
    qsizetype done = 0;
    while (same && done < buf.size()) {
        const ssize_t r = ::read(fd, buf.data() + done, size_t(buf.size() - done));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            same = false;
        else
            done += r;
    }
    same = same && buf == bytes && ::fsync(fd) == 0;
    ::close(fd);
    return same;
}

bool isSecondaryIndexSuffix(const QString& suffix)
{
    // .XGn/.YGn (named) and .Xnn/.Ynn (numbered) with n a hexadecimal digit.
    if (suffix.size() != 3)
        return false;
    const QChar c0 = suffix[0].toUpper();
    if (c0 != QLatin1Char('X') && c0 != QLatin1Char('Y'))
        return false;
    auto hex = [](QChar c) { return c.isDigit() || (c.toUpper() >= QLatin1Char('A') && c.toUpper() <= QLatin1Char('F')); };
    const bool named = suffix[1].toUpper() == QLatin1Char('G') && hex(suffix[2]);
    return named || (hex(suffix[1]) && hex(suffix[2]));
}

} // namespace

void checkReplaceable(const QString& path)
{
    struct stat st {};
    if (::stat(native(path).constData(), &st) != 0) {
        if (errno == ENOENT)
            return;
        common::IoError::throwErrno(errno);
    }
    // A rename replaces a file whatever its permissions say; the table's own files decide.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(native(path).constData(), W_OK) != 0)
        throw common::IoError(common::IoError::AccessDenied);
}

void writeTable(const QString& dbPath, const std::vector<FieldDef>& fields, int keyFieldCount,
                const std::vector<Record>& records, const Language& language)
{
    const QFileInfo dbInfo(dbPath);
    const QDir dir = dbInfo.dir();
    const QString base = dbInfo.completeBaseName();

    // The table's other files, found without regard to letter case as the engine finds them.
    QString pxPath = dir.filePath(base + QStringLiteral(".PX"));
    QStringList staleIndexes;
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& n : names) {
        const QFileInfo fi(n);
        if (fi.completeBaseName().compare(base, Qt::CaseInsensitive) != 0)
            continue;
        if (fi.suffix().compare(QStringLiteral("px"), Qt::CaseInsensitive) == 0)
            pxPath = dir.filePath(n);
        else if (isSecondaryIndexSuffix(fi.suffix()))
            staleIndexes << dir.filePath(n);
    }

    checkReplaceable(dbPath);
    checkReplaceable(pxPath);

    const QByteArray db = serialize(fields, keyFieldCount, records, dbInfo.fileName(), language);
    const QByteArray px = keyFieldCount > 0 ? serializePrimaryIndex(db) : QByteArray();

    TempFile dbTemp(dbPath);
    dbTemp.writeAndSync(db, modeFor(dbPath));
    // The primary index changes only when a block's first key or record count does, so an edit
    // of other fields leaves it byte for byte as it is; then the file already there is the new
    // table's index, and it is kept.
    std::unique_ptr<TempFile> pxTemp;
    if (keyFieldCount > 0 && !alreadyOnDisk(pxPath, px)) {
        pxTemp = std::make_unique<TempFile>(pxPath);
        pxTemp->writeAndSync(px, modeFor(QFileInfo::exists(pxPath) ? pxPath : dbPath));
    }

    for (const QString& s : staleIndexes)
        if (::unlink(native(s).constData()) != 0 && errno != ENOENT)
            common::IoError::throwErrno(errno);

    dbTemp.renameTo(dbPath);
    if (pxTemp) {
        try {
            pxTemp->renameTo(pxPath);
        } catch (...) {
            // The new .DB is in place: an old .PX beside it would index other blocks.
            ::unlink(native(pxPath).constData());
            throw;
        }
    } else if (keyFieldCount == 0) {
        // An unkeyed table has no primary index; an old one would be stale.
        if (QFileInfo::exists(pxPath) && ::unlink(native(pxPath).constData()) != 0 && errno != ENOENT)
            common::IoError::throwErrno(errno);
    }
    common::syncDirectory(dir.path());
}

} // namespace paradox
