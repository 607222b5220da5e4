#pragma once
// The table object's file on disk, beside another process that may be writing it: a read that
// sees exactly one version of the file, and the re-read after another process's write.
#include "store/FileLock.h"
#include "store/Table.h"
#include "store/TableRecords.h"
#include "store/paradox/Paradox.h"

#include <QString>

#include <optional>
#include <vector>

namespace store::detail {

struct Snapshot {
    paradox::TableData data;
    FileId id;
    // What an Open found in these very records (kept by the Close after it), or a reading
    // thread found ahead of it.
    std::optional<Table::Findings> found;
};

// Reads the file and the identity of exactly the contents read: a writer that replaced the file
// in between shows as a changed identity, and the read is repeated.
Snapshot readSnapshot(const QString& path);

// The records of the file once more, in key order, with its language setting and identity.
// Throws when another program changed the table's structure meanwhile.
struct Reread {
    Rows rows;
    paradox::Language language;
    FileId id;
    QByteArray bytes; // the file as read
};
// Whether the file still holds the contents that id was taken with, bytes being those contents
// (empty: not known). An identity that had settled, found with no change of any kind since,
// vouches alone. Otherwise the file's bytes are compared (counted in compares): an identity taken
// soon after a write may hide another write within the same clock tick, and a change of
// permissions or attributes moves the change time without changing the contents. Once they
// match, id becomes the identity found now, settled when the file has, so a file left alone is
// compared once and then trusted. Throws IoError when the file cannot be examined.
bool stillHolds(const QString& path, FileId& id, QByteArrayView bytes, int& compares);

Reread reread(const QString& path, const std::vector<paradox::FieldDef>& stored, int keyCount);

} // namespace store::detail
