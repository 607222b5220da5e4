/*
 * The constructor starts a std::async task that finds the table and index files, reads and decodes
 * them, and leaves the outcome in a future. The caller collects it once through take(), then asks
 * stillCurrent() with the paths it sees now before relying on it.
 */
#include "store/TablePrefetch.h"

#include "common/DurableReplace.h"

#include <QDir>
#include <QFileInfo>

#include <exception>

namespace store {

QString existingFile(const QString& directory, const QString& name)
{
    const QDir dir(directory);
    // The exact name wins: with both PLU.db and plu.db present, asking for PLU.db never reaches
    // the listing.
    if (QFileInfo::exists(dir.filePath(name)))
        return dir.filePath(name);
    for (const QString& e : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(e);
    }
    return {};
}

TablePrefetch::TablePrefetch(const QString& directory)
{
    // The directory is captured by copy, as the caller's string may be gone while the thread runs.
    result_ = std::async(std::launch::async, [directory]() -> std::optional<PrefetchedTable> {
        try {
            PrefetchedTable t;
            t.directory = directory;
            t.dbPath = existingFile(directory, QStringLiteral("PLU.db"));
            if (t.dbPath.isEmpty())
                return std::nullopt;
            t.pxPath = existingFile(directory, QStringLiteral("PLU.PX"));
            // The identity before the read: a write during the read changes what is found after.
            t.dbId = common::fileIdOf(t.dbPath);
            const QByteArray db = common::readWholeFile(t.dbPath, kMaxTableFileBytes);
            if (!t.pxPath.isEmpty()) {
                t.pxId = common::fileIdOf(t.pxPath);
                t.pxBytes = common::readWholeFile(t.pxPath, kMaxTableFileBytes);
            }
            // Index and records both derive from the one buffer read above, so they describe the
            // same contents.
            t.index = paradox::serializePrimaryIndex(db);
            t.data = paradox::parse(db, QFileInfo(t.dbPath).fileName());
            t.data.bytes = db;
            t.found = Table::prepareRead(t.data, QFileInfo(t.dbPath).fileName());
            return t;
        } catch (...) {
            return std::nullopt;
        }
    });
}

TablePrefetch::~TablePrefetch()
{
    wait();
}

void TablePrefetch::wait()
{
    if (result_.valid())
        result_.wait();
}

std::optional<PrefetchedTable> TablePrefetch::take()
{
    if (!result_.valid())
        return std::nullopt;
    // get() leaves the future invalid, so a second take() returns empty and a later wait() returns
    // at once.
    return result_.get();
}

bool TablePrefetch::stillCurrent(const PrefetchedTable& read, const QString& dbPath, const QString& pxPath)
{
    // A .PX that appeared since the read fails here too: its path no longer equals the empty one.
    if (read.dbPath != dbPath || read.pxPath != pxPath || !read.dbId.settled
        || (!pxPath.isEmpty() && !read.pxId.settled))
        return false;
    try {
        return common::fileIdOf(dbPath).unchangedSince(read.dbId)
            && (pxPath.isEmpty() || common::fileIdOf(pxPath).unchangedSince(read.pxId));
    } catch (const common::Error&) {
        return false;
    }
}

} // namespace store
