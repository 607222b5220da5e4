#pragma once
// The one way this program writes a file: every writer (the table, its backups, the text
// files, the upload log, the export) goes through here, so they all follow the same rules.
//
// - A symbolic link stays a link: the file it leads to is the one replaced (created when it is
//   missing).
// - A read-only target is refused before anything is written: IoError "File access denied".
// - A character device (/dev/null, NUL) is written in place, without waiting, where the
//   writer allows it (text files and exports: the user may have pointed them there); a table or
//   a backup never is. A FIFO, a socket, a block device, or a device where none is allowed, is
//   refused with NotRegularFileError, which names it. Nothing here ever waits on a file.
// - Otherwise the new contents go to a temporary beside the target (named as TempFile names
//   it), are flushed, and the temporary is renamed over the target; the folder is flushed
//   before anything that depends on the rename happens. A crash at any moment leaves the old
//   file or the complete new one; after commit() the new one survives a power cut.
// Every failure throws (IoError of the failed step); the old file is then as it was.
//
// Reading follows the same rule: readWholeFile refuses what is not a regular file or a
// character device, and never waits for one.
#include "common/Errors.h"
#include "common/OsFiles.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <initializer_list>
#include <memory>

namespace common {

enum class Devices { WriteInPlace, Refuse };

// What replacing path means under the rules above: the path its links lead to, and whether it
// is written in place (a device). Throws as the rules say.
struct ReplaceTarget {
    QString path;
    bool inPlace = false;
};
ReplaceTarget replaceTargetOf(const QString& path, Devices devices = Devices::WriteInPlace);

class Replacement {
public:
    // The new file takes the target's permissions, or those of permissionsOf when given (the
    // defaults for a new file when that is empty or missing).
    explicit Replacement(const QString& path, Devices devices = Devices::WriteInPlace);
    Replacement(const QString& path, Devices devices, const QString& permissionsOf);
    ~Replacement(); // without commit(): the temporary is removed, the old file stays
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    void write(QByteArrayView bytes);
    // commit() in its steps, for a writer that replaces several files as one: every file is
    // flushed first, then the renames are done in the order that matters, then the folders
    // are flushed (flushFolder, once per folder).
    void flush();
    void rename();
    void flushFolder() const;
    void commit(); // flush, rename, flush the folder

    const QString& target() const { return target_; }
    bool inPlace() const { return inPlace_; }

private:
    QString target_;
    QString permissionsOf_;
    bool inPlace_ = false;
    bool flushed_ = false;
    std::unique_ptr<TempFile> temp_;
    OsFile device_;
};

// Replaces a file by these bytes (a Replacement committed).
void writeFileAtomically(const QString& path, QByteArrayView bytes, Devices devices = Devices::WriteInPlace);

// Renames a file over another and flushes the folder before returning: for a rename that a
// later step depends on (the log's rotation before its new file, the old report set aside
// before a new one is written).
void renameDurably(const QString& from, const QString& to);

// Flushes the folders these files are in, and alsoFolder (for removals made beside them),
// each once.
void flushFoldersOf(std::initializer_list<const Replacement*> replacements, const QString& alsoFolder = {});

// Reads a whole file of at most limit bytes. Throws IoError for a failed step,
// NotRegularFileError for a FIFO and the like, FileTooLargeError past the limit.
class FileTooLargeError : public Error {
public:
    explicit FileTooLargeError(const QString& path);
};
QByteArray readWholeFile(const QString& path, qint64 limit);
// Whether the file holds exactly these bytes, read piece by piece beside them (nothing the size
// of the file is allocated). A file that cannot be read holds nothing.
bool fileHolds(const QString& path, QByteArrayView bytes);

} // namespace common
