#pragma once
// Cross-process exclusion for writers of the tables in one directory, and durable renames.
//
// The lock is the system's folder lock (common/OsLock.h); a killed holder releases it. Nesting
// within one process is counted, so a caller may hold the lock around several table operations
// that take it themselves.
#include "common/OsFiles.h"

#include <QString>

#include <chrono>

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
using common::FileId;
// Throws common::IoError when the file cannot be examined.
using common::fileIdOf;

// A rename over the target, then the directory flushed. Throws common::IoError.
void renameDurable(const QString& from, const QString& to);

// Removes, under the directory's lock, the temporary files that a writer killed mid-write left
// behind: regular files named as the table writer names them for these tables (".PLU.db.tmp"
// or ".PLU.PX.tmp" and six characters, for each base name, in any letter case). Nothing else
// is touched. Returns the names removed; a file that cannot be removed is left and skipped.
QStringList removeStaleTemporaries(const QString& directory, const QStringList& tableBaseNames);

// The same, under the lock, for other files that are replaced through a temporary without
// holding the lock (".NAME.tmp" and six characters, or "NAME." and six characters as earlier
// builds named them): only a temporary not modified for minAge is taken as a leftover, since a
// younger one may belong to a write still under way.
QStringList removeStaleFileTemporaries(const QString& directory, const QStringList& fileNames,
                                       std::chrono::seconds minAge);

// The same age rule for every temporary the durable replace leaves (".NAME.tmp" and six
// characters, whatever the name: the upload log, an export, a backup) in the directory and in
// these folders inside it (the backups'). Returns the names removed, relative to directory.
QStringList removeStaleReplaceTemporaries(const QString& directory, const QStringList& subfolders,
                                          std::chrono::seconds minAge);

} // namespace store
