#pragma once
// The start-up's read of PLU.db and its PLU.PX on a thread of its own, begun before the window
// is built so that the two overlap: both files' bytes and identities, the decoded records, what
// an Open finds in them, and the primary index the .DB calls for. The thread locks, writes and shows nothing and shares no
// Qt object; the data module takes its result under the folder's lock only while both files
// are still, for sure, the ones it read, and otherwise reads them itself, so the start-up's
// repairs and messages stay what they are without it.
#include "common/OsFiles.h"
#include "store/Table.h"
#include "store/paradox/Paradox.h"

#include <QByteArray>
#include <QString>

#include <future>
#include <optional>

namespace store {

// Far beyond any table of 8179 records; only a bound on what a damaged file could make us read.
inline constexpr qint64 kMaxTableFileBytes = 64ll << 20;

// The existing file of a directory whose name matches, ignoring letter case; empty when none.
QString existingFile(const QString& directory, const QString& name);

struct PrefetchedTable {
    QString directory;
    QString dbPath;
    QString pxPath; // empty when there was no PLU.PX
    common::FileId dbId, pxId; // taken before each read
    QByteArray pxBytes;
    QByteArray index; // the PLU.PX the .DB calls for
    paradox::TableData data; // data.bytes: the .DB as read; the records in key order
    store::Table::Findings found; // what an Open finds in them
};

class TablePrefetch {
public:
    explicit TablePrefetch(const QString& directory);
    ~TablePrefetch(); // waits for the thread
    TablePrefetch(const TablePrefetch&) = delete;
    TablePrefetch& operator=(const TablePrefetch&) = delete;

    void wait(); // until the read is done
    // Waits for the read. Empty when there was no PLU.db, or it could not be read or decoded
    // (the start-up's own read then finds out why), or already taken.
    std::optional<PrefetchedTable> take();

    // Whether a table read earlier is, for sure, what the files hold now: both identities were
    // settled when read and nothing at all changed since (a missing .PX still missing).
    static bool stillCurrent(const PrefetchedTable& read, const QString& dbPath, const QString& pxPath);

private:
    std::future<std::optional<PrefetchedTable>> result_;
};

} // namespace store
