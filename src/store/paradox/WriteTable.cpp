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
// and indexes the new .DB exactly as the rewrite would. When the caller's KnownIndex names that
// very file (same identity, same bytes: this process left it on disk, or the program's start-up
// checked it and repairs it after a power cut), even that check and its flush are skipped.
#include "store/paradox/Paradox.h"

#include "common/DurableReplace.h"
#include "common/Errors.h"
#include "common/OsFiles.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

namespace paradox {

namespace {

// True when the file holds exactly these bytes and they are on disk (it is flushed, so it does
// not matter who wrote it or whether they flushed it). Any failure counts as different.
bool alreadyOnDisk(const QString& path, const QByteArray& bytes)
{
    try {
        common::OsFile f = common::OsFile::open(path, common::OsFile::Mode::Read);
        if (f.size() != bytes.size())
            return false;
        QByteArray buf(bytes.size(), Qt::Uninitialized);
        qsizetype done = 0;
        while (done < buf.size()) {
            const qint64 r = f.read(buf.data() + done, buf.size() - done);
            if (r == 0)
                return false;
            done += r;
        }
        if (buf != bytes)
            return false;
        f.sync();
        return true;
    } catch (const common::IoError&) {
        return false;
    }
}

// True when the index there is the one the caller last left on disk and has these bytes. Only
// a settled identity with no change since vouches alone (as for the table's own .DB, see
// stillHolds there); otherwise the bytes there are compared too. The flush stays skipped: they
// are the bytes the caller flushed or checked, and start-up repairs an index a power cut tore.
bool knownOnDisk(const KnownIndex* known, const QString& path, const QByteArray& bytes)
{
    if (!known || known->id == common::FileId{} || known->bytes != bytes)
        return false;
    common::FileId now;
    try {
        now = common::fileIdOf(path);
    } catch (const common::IoError&) {
        return false;
    }
    if (!(now == known->id))
        return false;
    return (known->id.settled && now.unchangedSince(known->id)) || common::fileHolds(path, bytes);
}

bool isSecondaryIndexSuffix(const QString& suffix)
{
    // .XGn/.YGn (named) and .Xnn/.Ynn (numbered) with n a hexadecimal digit.
    if (suffix.size() != 3)
        return false;
    const QChar c0 = suffix[0].toUpper();
    if (c0 != QLatin1Char('X') && c0 != QLatin1Char('Y'))
        return false;
    auto hex = [](QChar c) {
        return c.isDigit() || (c.toUpper() >= QLatin1Char('A') && c.toUpper() <= QLatin1Char('F'));
    };
    const bool named = suffix[1].toUpper() == QLatin1Char('G') && hex(suffix[2]);
    return named || (hex(suffix[1]) && hex(suffix[2]));
}

} // namespace

void checkReplaceable(const QString& path)
{
    // A rename replaces a file whatever its permissions say; the table's own files decide.
    common::replaceTargetOf(path, common::Devices::Refuse);
}

void writeTable(const QString& dbPath, const std::vector<FieldDef>& fields, int keyFieldCount,
                const std::vector<Record>& records, const Language& language, KnownIndex* knownIndex,
                KnownRecords* knownRecords)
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

    QByteArray db;
    if (knownRecords && !knownRecords->bytes.isEmpty() && !knownRecords->rearranged)
        db = serializeReplaced(fields, keyFieldCount, records, language, std::move(knownRecords->bytes),
                               knownRecords->replaced, knownRecords->changedFields);
    if (knownRecords)
        *knownRecords = {}; // until this write is through
    if (db.isEmpty())
        db = serialize(fields, keyFieldCount, records, dbInfo.fileName(), language);
    const QByteArray px = keyFieldCount > 0 ? serializePrimaryIndex(db) : QByteArray();

    common::Replacement dbNew(dbPath, common::Devices::Refuse);
    dbNew.write(db);
    dbNew.flush();
    // The primary index changes only when a block's first key or record count does, so an edit
    // of other fields leaves it byte for byte as it is; then the file already there is the new
    // table's index, and it is kept.
    std::unique_ptr<common::Replacement> pxNew;
    const bool pxKnown = keyFieldCount > 0 && knownOnDisk(knownIndex, pxPath, px);
    if (knownIndex)
        *knownIndex = {}; // until this write is through
    if (keyFieldCount > 0 && !pxKnown && !alreadyOnDisk(pxPath, px)) {
        pxNew = std::make_unique<common::Replacement>(pxPath, common::Devices::Refuse,
                                                      QFileInfo::exists(pxPath) ? pxPath : dbNew.target());
        pxNew->write(px);
        pxNew->flush();
    }

    for (const QString& s : staleIndexes)
        common::removeFile(s);

    dbNew.rename();
    if (pxNew) {
        try {
            pxNew->rename();
        } catch (...) {
            // The new .DB is in place: an old .PX beside it would index other blocks.
            try {
                common::removeFile(pxNew->target());
            } catch (const common::IoError&) {
                // The rename's error is the one to report.
            }
            throw;
        }
    } else if (keyFieldCount == 0) {
        // An unkeyed table has no primary index; an old one would be stale.
        if (QFileInfo::exists(pxPath))
            common::removeFile(pxPath);
    }
    // The renames and removals at once: a cut after this keeps the new table and its index.
    common::flushFoldersOf({&dbNew, pxNew.get()}, dir.absolutePath());

    if (knownRecords)
        knownRecords->bytes = db;
    if (knownIndex && keyFieldCount > 0) {
        try {
            knownIndex->id = common::fileIdOf(pxPath);
            knownIndex->bytes = px;
        } catch (const common::IoError&) {
            // Not knowing only costs the next write a check of the file.
        }
    }
}

} // namespace paradox
