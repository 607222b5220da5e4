#include "store/aU.h"

#include "common/DurableReplace.h"
#include "common/Errors.h"
#include "common/OsFiles.h"
#include "common/PluRules.h"
#include "store/Backups.h"
#include "store/FileLock.h"
#include "store/TablePrefetch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <chrono>
#include <exception>
#include <optional>

namespace store {

TaF* aF = nullptr;
std::function<void(const char*)> upgradeStepHook;

namespace {

void stepDone(const char* step)
{
    if (upgradeStepHook)
        upgradeStepHook(step);
}

using paradox::FieldType;

QString directoryOf(const QString& databaseName)
{
    return databaseName.isEmpty() ? QDir::currentPath() : QDir(databaseName).absolutePath();
}

// The base names of the "*.db" files of a directory (any letter case), as the engine lists tables.
QStringList tableNames(const QString& directory)
{
    QStringList names;
    for (const QString& name : common::listDirectory(directory))
        if (name.size() > 3 && name.endsWith(QStringLiteral(".db"), Qt::CaseInsensitive))
            names << name.left(name.size() - 3);
    return names;
}

QString withoutDbExtension(const QString& tableName)
{
    return tableName.endsWith(QStringLiteral(".db"), Qt::CaseInsensitive)
        ? tableName.left(tableName.size() - 3)
        : tableName;
}

void setPluIndexDefs(Table& t)
{
    t.indexDefs().clear();
    t.indexDefs().push_back({QString(), QStringLiteral("PluSz"), true, true, false});
    t.indexDefs().push_back({QStringLiteral("nevidx"), QStringLiteral("nev"), false, false, true});
}

void removeFile(const QString& path)
{
    common::removeFile(path);
}

// The files of a table other than its .DB and .PX: the secondary index files (.XGn, .YGn,
// .Xnn, .Ynn) that the older program left beside it.
QStringList secondaryIndexFiles(const QString& directory, const QString& base)
{
    static const QRegularExpression ext(QStringLiteral("^\\.[XY][0-9A-F][0-9A-F]$|^\\.[XY]G[0-9]$"),
                                        QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    const QDir dir(directory);
    for (const QString& e : dir.entryList(QDir::Files)) {
        if (e.size() <= base.size() || !e.startsWith(base, Qt::CaseInsensitive))
            continue;
        if (ext.match(e.mid(base.size())).hasMatch())
            out << dir.filePath(e);
    }
    return out;
}

// The field list the open read is the six fields that iPluT declares, in their order, with
// their types and sizes, and nothing more.
bool isOlderLayout(const std::vector<FieldDefEntry>& stored, Table& older)
{
    if (static_cast<int>(stored.size()) != older.fieldCount())
        return false;
    for (int i = 0; i < older.fieldCount(); ++i) {
        const FieldDefEntry& s = stored[static_cast<std::size_t>(i)];
        const Field& f = older.field(i);
        const int size = f.dataType() == FieldType::Alpha ? f.size() : 0;
        if (s.name.compare(f.fieldName(), Qt::CaseInsensitive) != 0 || s.type != f.dataType()
            || s.size != size)
            return false;
    }
    return true;
}

// The stored fields are exactly the fields the table object declares (names, types, Alpha sizes).
bool isLayoutOf(const std::vector<paradox::FieldDef>& stored, Table& table)
{
    if (static_cast<int>(stored.size()) != table.fieldCount())
        return false;
    for (int i = 0; i < table.fieldCount(); ++i) {
        const paradox::FieldDef& s = stored[static_cast<std::size_t>(i)];
        const Field& f = table.field(i);
        if (s.name.compare(f.fieldName(), Qt::CaseInsensitive) != 0 || s.type != f.dataType()
            || (f.dataType() == FieldType::Alpha && s.size != f.size()))
            return false;
    }
    return true;
}

} // namespace

TaF::TaF()
{
    PluTPluSz = &PluT.declareField(QStringLiteral("PluSz"), FieldType::Long);
    PluTnev = &PluT.declareField(QStringLiteral("nev"), FieldType::Alpha, plu::kMaxStoredName);
    PluTafa = &PluT.declareField(QStringLiteral("afa"), FieldType::Long);
    PluTgyujto = &PluT.declareField(QStringLiteral("gyujto"), FieldType::Long);
    PluTEAN = &PluT.declareField(QStringLiteral("EAN"), FieldType::Alpha, plu::kBarcodeDigits);
    PluTar = &PluT.declareField(QStringLiteral("ar"), FieldType::Money);
    PluTpd = &PluT.declareField(QStringLiteral("pd"), FieldType::Long);

    iPluTPluSz = &iPluT.declareField(QStringLiteral("PluSz"), FieldType::Long);
    iPluTnev = &iPluT.declareField(QStringLiteral("nev"), FieldType::Alpha, plu::kMaxStoredName);
    iPluTafa = &iPluT.declareField(QStringLiteral("afa"), FieldType::Long);
    iPluTgyujto = &iPluT.declareField(QStringLiteral("gyujto"), FieldType::Long);
    iPluTEAN = &iPluT.declareField(QStringLiteral("EAN"), FieldType::Alpha, plu::kBarcodeDigits);
    iPluTar = &iPluT.declareField(QStringLiteral("ar"), FieldType::Money);
}

TaF::~TaF()
{
    PluT.close();
    iPluT.close();
    if (aF == this)
        aF = nullptr;
}

namespace {

// Names the table and tells whether it exists. "PLU.db" names the same table as "PLU": the base
// name is looked up, so that an existing table is never replaced by an empty one.
bool nameTable(Table& table, const QString& tableName, const QString& databaseName)
{
    table.close();
    table.setDatabaseName(databaseName);
    table.setTableName(tableName);
    const QString wanted = withoutDbExtension(tableName);
    for (const QString& name : tableNames(directoryOf(databaseName))) {
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    }
    setPluIndexDefs(table);
    return false;
}

} // namespace

bool TaF::Letrehoz(Table& table, const QString& tableName, const QString& databaseName)
{
    // Held from the lookup to the creation: a second copy starting at the same moment must not
    // replace a table that the first one has just created and written to.
    DirLock lock(directoryOf(databaseName));
    if (nameTable(table, tableName, databaseName))
        return false;
    table.createTable();
    return true;
}

void TaF::startReading()
{
    startReading(std::make_unique<TablePrefetch>(QDir::currentPath()));
}

void TaF::startReading(std::unique_ptr<TablePrefetch> reading)
{
    prefetch_ = std::move(reading);
}

void TaF::FormCreate(Missing missing)
{
    const std::unique_ptr<TablePrefetch> early = std::move(prefetch_);
    // Our writers hold the directory lock while their temporaries exist, so under it every one
    // of them is a leftover of a killed write.
    removeStaleTemporaries(QDir::currentPath(), {QStringLiteral("PLU"), QStringLiteral("iPLU")});
    // The program's other files are written without that lock: only an old temporary is a leftover.
    removeStaleFileTemporaries(QDir::currentPath(),
                               {QStringLiteral("FELTOLTVE.DAT"), QStringLiteral("KONFIG.TXT"),
                                QStringLiteral("RAPORT.TXT"), QStringLiteral("ARTICLE.TXT"),
                                QStringLiteral("OUT.TXT"), QStringLiteral("VALTOZOTT.DAT")},
                               std::chrono::minutes(1));
    removeStaleReplaceTemporaries(QDir::currentPath(), {QString::fromLatin1(kBackupFolderName)},
                                  std::chrono::minutes(1));
    rescueFinishedCopy();
    finishStoppedMove();
    rebuildStrayIndex(early.get());
    if (missing == Missing::LeaveToFirstWrite) {
        if (!nameTable(PluT, QStringLiteral("PLU"), QString()))
            return; // PluT.openNew() stands in for it
    } else {
        Letrehoz(PluT, QStringLiteral("PLU"), QString());
    }
    try {
        PluT.open();
    } catch (const std::exception&) {
        upgrade(std::current_exception());
    }
    PluT.close();
}

// A copy in iPLU without PLU.db beside it: an upgrade stopped between deleting the old table
// and renaming the copy. The copy is complete at that point; without this step an empty PLU.db
// would be created and the records would seem lost.
void TaF::rescueFinishedCopy()
{
    const QString dir = QDir::currentPath();
    DirLock lock(dir);
    if (!existingFile(dir, QStringLiteral("PLU.db")).isEmpty())
        return;
    const QString copy = existingFile(dir, QStringLiteral("iPLU.db"));
    if (copy.isEmpty())
        return;
    // Only a copy that opens through the current layout is taken over.
    Table probe(QStringLiteral("PluT"));
    for (int i = 0; i < PluT.fieldCount(); ++i)
        probe.declareField(PluT.field(i).fieldName(), PluT.field(i).dataType(), PluT.field(i).size());
    probe.setTableName(QFileInfo(copy).fileName());
    try {
        probe.open();
    } catch (const std::exception&) {
        return;
    }
    probe.close();
    moveTableFiles(copy, QDir(dir).filePath(QStringLiteral("PLU.db")));
}

// Removes the target's secondary index files (they describe the records about to go: a stop
// right after leaves the old table without them, never the new one with stale ones), renames
// the .DB over the target (the commit point: one atomic rename), then the .PX. A stop between
// the two renames is finished by finishStoppedMove at the next start.
void TaF::moveTableFiles(const QString& fromDb, const QString& toDb)
{
    const QString dir = QFileInfo(toDb).absolutePath();
    const QString fromBase = QFileInfo(fromDb).completeBaseName();
    const QString toBase = QFileInfo(toDb).completeBaseName();
    for (const QString& f : secondaryIndexFiles(dir, toBase) + secondaryIndexFiles(dir, fromBase))
        removeFile(f);
    stepDone("indexes removed");
    renameDurable(fromDb, toDb);
    stepDone("DB renamed");
    const QString fromPx = existingFile(dir, fromBase + QStringLiteral(".PX"));
    QString toPx = existingFile(dir, toBase + QStringLiteral(".PX"));
    if (toPx.isEmpty())
        toPx = QDir(dir).filePath(toBase + QStringLiteral(".PX"));
    if (!fromPx.isEmpty())
        renameDurable(fromPx, toPx);
    else if (QFileInfo::exists(toPx))
        removeFile(toPx);
    stepDone("PX renamed");
}

// An iPLU.PX without iPLU.db: an upgrade stopped between renaming the copy's .DB over PLU.db
// and renaming its .PX, so PLU.PX still indexes the old records. The copy's index takes its
// place when it indexes exactly the PLU.db now present; otherwise PLU.db has been rewritten
// since (with its own .PX) and the leftover index, which holds no data, is only removed.
void TaF::finishStoppedMove()
{
    const QString dir = QDir::currentPath();
    DirLock lock(dir);
    const QString copyPx = existingFile(dir, QStringLiteral("iPLU.PX"));
    if (copyPx.isEmpty() || !existingFile(dir, QStringLiteral("iPLU.db")).isEmpty())
        return;
    const QString db = existingFile(dir, QStringLiteral("PLU.db"));
    if (db.isEmpty())
        return;
    QByteArray dbBytes, pxBytes;
    // An unreadable or damaged PLU.db (or a FIFO in its place) is left to the open, which
    // names the reason.
    try {
        dbBytes = common::readWholeFile(db, kMaxTableFileBytes);
        pxBytes = common::readWholeFile(copyPx, kMaxTableFileBytes);
    } catch (const common::Error&) {
        return;
    }
    bool matches = false;
    try {
        matches = paradox::serializePrimaryIndex(dbBytes) == pxBytes;
    } catch (const std::exception&) {
        return;
    }
    if (!matches) {
        removeFile(copyPx);
        return;
    }
    QString px = existingFile(dir, QStringLiteral("PLU.PX"));
    if (px.isEmpty())
        px = QDir(dir).filePath(QStringLiteral("PLU.PX"));
    renameDurable(copyPx, px);
}

// A PLU.PX that does not index the PLU.db beside it, byte for byte, is written anew from the
// .DB: a write stopped between renaming the new .DB and its .PX (the pending .PX, removed above
// with the other temporaries, held exactly the index of the new .DB), or an index that a power
// cut left missing, empty, torn, zero-filled or stale because nobody had flushed it. A missing
// one is made only for a table of the current layout (any other is left as it is to the open
// or the upgrade). The index checked or written here is handed to PluT: its writes then need
// not flush an index they do not change, since this check repairs it after a power cut.
void TaF::rebuildStrayIndex(TablePrefetch* prefetch)
{
    const QString dir = QDir::currentPath();
    DirLock lock(dir);
    const QString db = existingFile(dir, QStringLiteral("PLU.db"));
    if (db.isEmpty())
        return;
    QString px = existingFile(dir, QStringLiteral("PLU.PX"));
    const bool missing = px.isEmpty();
    if (missing)
        px = QDir(dir).filePath(QStringLiteral("PLU.PX"));
    common::FileId dbId, pxId;
    QByteArray dbBytes, pxBytes;
    QByteArray index;
    std::optional<paradox::TableData> data;
    std::optional<Table::Findings> found;
    // What the start-up's own thread read, when the files are still those; else read here.
    std::optional<PrefetchedTable> early = prefetch ? prefetch->take() : std::nullopt;
    if (early && early->directory == dir && TablePrefetch::stillCurrent(*early, db, missing ? QString() : px)) {
        dbId = early->dbId;
        pxId = early->pxId;
        dbBytes = early->data.bytes;
        pxBytes = std::move(early->pxBytes);
        index = std::move(early->index);
        data = std::move(early->data);
        found = std::move(early->found);
    } else {
        // An unreadable or damaged table (or a FIFO in its place) is left to the open, which
        // names the reason.
        try {
            // The identity before the read: a write during the read changes what is found after.
            dbId = common::fileIdOf(db);
            dbBytes = common::readWholeFile(db, kMaxTableFileBytes);
            if (!missing) {
                pxId = common::fileIdOf(px);
                pxBytes = common::readWholeFile(px, kMaxTableFileBytes);
            }
        } catch (const common::Error&) {
            return;
        }
        try {
            index = paradox::serializePrimaryIndex(dbBytes);
            data = paradox::parse(dbBytes, QFileInfo(db).fileName());
            data->bytes = dbBytes;
        } catch (const std::exception&) {
            return;
        }
    }
    if (missing && !isLayoutOf(data->header.fields, PluT))
        return;
    // The open that follows takes these records instead of reading PLU.db a second time, as
    // long as the file is still the one read here.
    try {
        if (common::fileIdOf(db) == dbId)
            PluT.keepRead(db, std::move(*data), dbId, std::move(found));
    } catch (const common::IoError&) {
    }
    try {
        if (!missing && index == pxBytes) {
            if (common::fileIdOf(px) == pxId)
                PluT.keepCheckedIndex(pxId, index);
            return;
        }
        if (!common::isWritableOrMissing(px))
            return;
        common::writeFileAtomically(px, index);
        PluT.keepCheckedIndex(common::fileIdOf(px), index);
    } catch (const common::IoError&) {
        // The open then reports what is wrong with the table; an unwritten index is written
        // and flushed by the next change.
    }
}

void TaF::upgrade(std::exception_ptr openError)
{
    PluT.close();
    // Only a stored table of exactly the older layout is upgraded. Anything else (a damaged or
    // unreadable file, a field of another name, type or size, one byte of damage in a field
    // name) keeps the open's own error as the message, and no file is touched.
    if (!isOlderLayout(PluT.fieldDefs(), iPluT))
        std::rethrow_exception(openError);
    PluT.addFieldDef(QStringLiteral("pd"), FieldType::Long, 0, false);

    const QString dir = QDir::currentPath();
    DirLock lock(dir);
    // A read-only table is not replaced, not even by its own upgrade.
    paradox::checkReplaceable(PluT.filePath());
    paradox::checkReplaceable(existingFile(dir, QStringLiteral("PLU.PX")));
    bool committed = false;
    QString createdCopy;
    try {
        // A leftover iPLU is replaced: the old table, still intact, is the source of every record.
        // Without one the copy comes into being with its one full write, not empty first.
        const bool leftover = nameTable(PluT, QStringLiteral("iPLU"), QString());
        if (leftover) {
            setPluIndexDefs(PluT);
            PluT.createTable();
        }
        stepDone("copy created");
        iPluT.setTableName(QStringLiteral("PLU.db"));
        iPluT.open();
        if (leftover) {
            PluT.open();
        } else {
            PluT.openNew();
            createdCopy = PluT.filePath();
        }

        std::vector<paradox::Record> rows;
        rows.reserve(static_cast<std::size_t>(iPluT.recordCount()));
        iPluT.first();
        while (!iPluT.eof()) {
            paradox::Record r(static_cast<std::size_t>(PluT.fieldCount()));
            for (int i = 0; i < iPluT.fieldCount(); ++i)
                r[static_cast<std::size_t>(i)] = iPluT.value(iPluT.currentRow(), i);
            rows.push_back(std::move(r));
            iPluT.next();
        }
        // One durable write: the copy is complete and flushed before the old table goes.
        PluT.upsertMany(rows, true);
        if (PluT.recordCount() != static_cast<int>(rows.size()))
            throw common::DatabaseError(
                QStringLiteral("Az átalakított PLU tábla nem tartalmaz minden rekordot."));
        stepDone("copy written");
        const QString oldDb = iPluT.filePath();
        const QString copyDb = PluT.filePath();
        iPluT.close();
        PluT.close();

        // The copy replaces the old table in one rename: there is no moment without PLU.db.
        const QString target = QFileInfo(oldDb).dir().filePath(QFileInfo(oldDb).fileName());
        committed = true;
        moveTableFiles(copyDb, target);
        PluT.setTableName(QStringLiteral("PLU.db"));
    } catch (...) {
        iPluT.close();
        PluT.close();
        if (!committed && !createdCopy.isEmpty()) {
            try {
                common::removeFile(createdCopy);
                common::removeFile(QFileInfo(createdCopy).absolutePath() + QLatin1Char('/')
                                   + QFileInfo(createdCopy).completeBaseName() + QStringLiteral(".PX"));
            } catch (const common::IoError&) {
                // The upgrade's own error is the one to report.
            }
        }
        // The program then works on the old table (whose open reports the reason) or, when the
        // copy already replaced it, on the new one: never on a partial copy.
        PluT.setTableName(committed ? QStringLiteral("PLU.db") : QStringLiteral("PLU"));
        throw;
    }
}

} // namespace store
