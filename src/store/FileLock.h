#pragma once
// Cross-process exclusion for writers of the tables in one directory, and durable renames.
//
// The lock is the system's folder lock (common/OsLock.h); a killed holder releases it. Nesting
// within one process is counted, so a caller may hold the lock around several table operations
// that take it themselves.
#include "common/OsFiles.h"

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
using common::FileId;
// Throws common::IoError when the file cannot be examined.
using common::fileIdOf;

// A rename over the target, then the directory flushed. Throws common::IoError.
void renameDurable(const QString& from, const QString& to);

} // namespace store
