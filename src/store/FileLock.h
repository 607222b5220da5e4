#pragma once
// Cross-process exclusion for writers of the tables in one directory, and durable renames.
//
// The lock is flock(2) on the directory itself: the table files are replaced by rename on every
// write, so a lock on a data file would guard an inode that is about to disappear, and a lock
// file would be one more file in the user's working directory. A killed holder releases the
// lock with its last descriptor. Nesting within one process is counted, so a caller may hold
// the lock around several table operations that take it themselves.
#include <QString>

namespace store {

class DirLock {
public:
    explicit DirLock(const QString& directory);
    ~DirLock();
    DirLock(const DirLock&) = delete;
    DirLock& operator=(const DirLock&) = delete;

private:
    QString key_;
};

// Identity of a file's current contents, to notice that another process replaced it.
struct FileId {
    quint64 dev = 0, ino = 0;
    qint64 size = -1, mtimeSec = 0, mtimeNsec = 0;
    bool operator==(const FileId&) const = default;
};
// Throws common::IoError when the file cannot be examined.
FileId fileIdOf(const QString& path);

// rename(2), then the directory flushed. Throws common::IoError.
void renameDurable(const QString& from, const QString& to);

// Removes, under the directory's lock, the temporary files that a writer killed mid-write left
// behind: regular files named as the table writer names them for these tables (".PLU.db.tmp"
// or ".PLU.PX.tmp" and six characters, for each base name, in any letter case). Nothing else
// is touched. Returns the names removed; a file that cannot be removed is left and skipped.
QStringList removeStaleTemporaries(const QString& directory, const QStringList& tableBaseNames);

} // namespace store
