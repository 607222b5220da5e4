/*
 * Offers a Paradox table, held whole in memory, as a dataset with a current record, an edit buffer
 * and an optional name order. Opening takes a snapshot of the file, puts its records in key order
 * and binds the declared fields to the stored ones; closing keeps that snapshot for the next
 * opening where it can. A "record" is an index into the key-ordered rows and a "row" a place in
 * the active order; d->order maps row to record and d->rowOf maps back. post, del, upsertMany and
 * replaceRecords change the rows through d->commit, then find the current record again by its
 * content, because its position may have moved.
 */
#include "store/TableDamage.h"
#include "store/TableImpl.h"

#include "common/NameOrder.h"

#include <QLocale>

#include <algorithm>
#include <numeric>
#include <optional>
#include <utility>

namespace store {

namespace {

using common::DatabaseError;
using paradox::FieldType;
using paradox::Value;

// One lasting null, so the functions that return a reference or pointer to a value have something
// to give for a closed table or an index out of range.
const Value& nullValue()
{
    static const Value v;
    return v;
}

QString notEditingText()
{
    return QStringLiteral("Dataset not in edit or insert mode");
}

} // namespace

Table::Table(const QString& objectName, QObject* parent)
    : QObject(parent), d(std::make_unique<Impl>(this, objectName))
{
    setObjectName(objectName);
}

Table::~Table() = default;

Field& Table::declareField(const QString& name, paradox::FieldType type, int size)
{
    // Fields are bound to stored columns at opening, so one added later would have no binding.
    if (d->state != State::Inactive)
        throw DatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"));
    const int index = static_cast<int>(d->fields.size());
    d->fields.push_back(std::make_unique<Field>(this, index, name, type, size));
    // The vector owns pointers, so this reference stays valid when more fields are declared.
    return *d->fields.back();
}

std::vector<FieldDefEntry>& Table::fieldDefs()
{
    return d->fieldDefs;
}

void Table::addFieldDef(const QString& name, paradox::FieldType type, int size, bool required)
{
    for (const auto& f : d->fieldDefs) {
        if (f.name.compare(name, Qt::CaseInsensitive) == 0)
            throw DatabaseError(QStringLiteral("Duplicate field name '%1'").arg(name));
    }
    d->fieldDefs.push_back({name, type, size, required});
}

std::vector<IndexDefEntry>& Table::indexDefs()
{
    return d->indexDefs;
}

paradox::Language Table::language() const
{
    return d->language;
}
void Table::setLanguage(const paradox::Language& language)
{
    d->language = language;
}

void Table::setDatabaseName(const QString& name)
{
    d->databaseName = name;
}
QString Table::databaseName() const
{
    return d->databaseName;
}
void Table::setTableName(const QString& name)
{
    d->tableName = name;
}
QString Table::tableName() const
{
    return d->tableName;
}
QString Table::filePath() const
{
    return d->resolve();
}

void Table::createTable()
{
    if (d->state != State::Inactive)
        throw DatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"));
    std::vector<paradox::FieldDef> defs;
    int keys = 0;
    // The layout is worked out before the lock is taken, so a faulty definition throws without the
    // file being touched.
    detail::newLayout(d->fieldDefs, d->fields, d->indexDefs, d->objectName, defs, keys);
    const QString path = d->resolve();
    DirLock lock(QFileInfo(path).absolutePath());
    // The remembered bytes describe the earlier contents of the file, which the next line
    // replaces.
    d->knownRecords = {};
    paradox::writeTable(path, defs, keys, {}, d->language, &d->knownIndex);
}

// Opens an empty table from its definitions alone, writing nothing: the creating flag marks that
// there may be no file yet, and refresh looks for one while it is set.
void Table::openNew()
{
    if (d->state != State::Inactive)
        return;
    if (d->state != State::Inactive)
        throw DatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"));
    std::vector<paradox::FieldDef> defs;
    int keys = 0;
    detail::newLayout(d->fieldDefs, d->fields, d->indexDefs, d->objectName, defs, keys);
    std::vector<int> binding = detail::bindFields(d->fields, defs, d->objectName);
    // The stored position of the field the name index sorts by, or -1; without that field the name
    // index cannot be chosen.
    const int nameField = [&] {
        for (std::size_t i = 0; i < defs.size(); ++i)
            if (defs[i].name.compare(detail::kNameIndexField, Qt::CaseInsensitive) == 0)
                return static_cast<int>(i);
        return -1;
    }();
    if (!d->indexName.isEmpty() && (!d->isNameIndex(d->indexName) || nameField < 0))
        throw DatabaseError(QStringLiteral("Index '%1' not found").arg(d->indexName));
    // All that can be refused about the definitions and the index has been checked by now, so such
    // an error leaves the closed table's definitions as they were.
    d->fieldDefs.clear();
    for (const auto& f : defs)
        d->fieldDefs.push_back({f.name, f.type, f.type == FieldType::Alpha ? f.size : 0, false});
    d->stored = std::move(defs);
    d->keyCount = keys;
    d->binding = std::move(binding);
    d->nameField = nameField;
    d->openPath = d->resolve();
    d->creating = true;
    // Nothing was read from a file, so close must not keep this as a snapshot.
    d->keepable = false;
    d->adopt(Rows{}, FileId{}, {});
    d->state = State::Browse;
    d->pos = -1;
    d->eof = d->bof = true;
    d->pending.clear();
    d->modified = false;
    d->editOriginal.reset();
    d->emitAll();
}

namespace {

int keyCountOf(const paradox::Header& header)
{
    // Limits the header's count to the fields that exist, so comparing keys cannot run past the
    // end of a record.
    return std::clamp(header.keyFieldCount, 0, static_cast<int>(header.fields.size()));
}

// What Open finds in records of the file named fileName, in key order.
Table::Findings findingsOf(const paradox::Header& header, const std::vector<Record>& keyOrdered, bool inFileOrder,
                           const QByteArray& bytes, const QString& fileName)
{
    const int keyCount = keyCountOf(header);
    const paradox::Language language = paradox::languageOf(header);
    // A file this program laid out is encoded again only where it changes; any other is tried
    // in memory once. Either may hold a value no write takes (a damaged byte).
    const bool own = inFileOrder
        && paradox::isOwnLayout(bytes, header.fields, keyCount, qsizetype(keyOrdered.size()), fileName, language);
    return {own, detail::writeProblemOf(header.fields, keyCount, keyOrdered, fileName, language, !own)};
}

} // namespace

// Does the sorting and checking of open ahead of time, using no member of the table. The data and
// the findings belong together: handed to keepRead, they let open skip its own findings, and it
// does not test whether the two match.
Table::Findings Table::prepareRead(paradox::TableData& data, const QString& fileName)
{
    bool inFileOrder = false;
    data.records = std::move(detail::rowsInKeyOrder(std::move(data.records), keyCountOf(data.header), &inFileOrder).recs);
    return findingsOf(data.header, data.records, inFileOrder, data.bytes, fileName);
}

void Table::keepRead(const QString& path, paradox::TableData data, const common::FileId& id,
                     std::optional<Findings> found)
{
    if (d->state != State::Inactive)
        return;
    // Only an offer: open uses it if the path is still the same and the file still holds these
    // bytes, and reads the file otherwise.
    d->kept = Snapshot{std::move(data), id, std::move(found)};
    d->keptPath = path;
}

void Table::keepCheckedIndex(const common::FileId& id, QByteArray bytes)
{
    d->knownIndex = {id, std::move(bytes)};
}

// Goes from snapshot to definitions and language, then to binding and index check, and only then
// fills in the rows and leaves the Inactive state. A binding or index error therefore leaves the
// table closed, though with the file's field definitions and language already taken over.
void Table::open()
{
    if (d->state != State::Inactive)
        return;
    const QString path = d->resolve();
    // Taken out of the member at once, so a snapshot is used for one opening at most, even if that
    // opening fails.
    std::optional<Snapshot> kept = std::exchange(d->kept, std::nullopt);
    if (kept) {
        try {
            if (d->keptPath != path || !detail::stillHolds(path, kept->id, kept->data.bytes, d->compares))
                kept.reset();
        } catch (const common::IoError&) {
            kept.reset(); // the read below reports what is wrong with the file
        }
    }
    Snapshot s = kept ? std::move(*kept) : [&] {
        // Counts real reads only; an opening served by the kept snapshot does not raise it.
        ++d->reads;
        try {
            return detail::readSnapshot(path);
        } catch (const paradox::FormatError& e) {
            throw DamagedTable(path, e.text());
        }
    }();
    const auto& header = s.data.header;
    d->fieldDefs.clear();
    for (const auto& f : header.fields)
        d->fieldDefs.push_back({f.name, f.type, f.type == FieldType::Alpha ? f.size : 0, false});
    // Like the field definitions, kept even when binding fails: an upgrade creates its copy
    // with the old table's language setting.
    d->language = paradox::languageOf(header);
    std::vector<int> binding = detail::bindFields(d->fields, header.fields, d->objectName);

    d->stored = header.fields;
    d->keyCount = keyCountOf(header);
    const int nameField = detail::storedFieldNamed(d->stored, detail::kNameIndexField);
    if (!d->indexName.isEmpty() && (!d->isNameIndex(d->indexName) || nameField < 0))
        throw DatabaseError(QStringLiteral("Index '%1' not found").arg(d->indexName));

    bool inFileOrder = false;
    Rows rows = detail::rowsInKeyOrder(std::move(s.data.records), d->keyCount, &inFileOrder);
    d->binding = std::move(binding);
    d->nameField = nameField;
    d->openPath = path;
    d->creating = false;
    // Has to come before findingsOf, which examines d->rows.recs. Findings that came with the
    // snapshot are used as they are.
    d->adopt(std::move(rows), s.id, s.data.bytes);
    Findings found = s.found ? std::move(*s.found)
                             : findingsOf(header, d->rows.recs, inFileOrder, s.data.bytes, QFileInfo(path).fileName());
    // A file this program wrote: the first change encodes only the records it replaces.
    if (found.own)
        d->knownRecords.bytes = s.data.bytes;
    d->writeProblem = std::move(found.writeProblem);
    // Moved last, because the header reference used above points into s. close needs it to build a
    // snapshot again.
    d->openedHeader = std::move(s.data.header);
    d->keepable = true;
    d->state = State::Browse;
    d->pos = d->recordCount() > 0 ? 0 : -1;
    d->eof = d->recordCount() == 0;
    d->bof = true;
    d->pending.clear();
    d->modified = false;
    d->editOriginal.reset();
    d->emitAll();
}

QString Table::writeProblem() const
{
    return d->state == State::Inactive ? QString() : d->writeProblem;
}

// Hands the records, header and bytes over to d->kept instead of dropping them, so that reopening
// an unchanged file needs no new parse.
void Table::close()
{
    if (d->state == State::Inactive)
        return;
    d->state = State::Inactive;
    d->kept.reset();
    // Kept only when the rows came from a file with a known identity. openNew clears keepable, and
    // so does a refresh that reads the file again.
    if (!d->creating && d->keepable && d->openedHeader && d->fileId != FileId{}) {
        // Must be read before the next line empties the bytes it is judged by.
        const bool own = !d->knownRecords.bytes.isEmpty(); // Open keeps the bytes of its own layout only
        d->knownRecords.bytes = {}; // the same bytes as the identity's, when kept
        d->kept = Snapshot{paradox::TableData{std::move(*d->openedHeader), std::move(d->rows.recs),
                                              std::move(d->idBytes)},
                           d->fileId, Findings{own, d->writeProblem}};
        d->keptPath = d->openPath;
    }
    d->idBytes = {};
    d->openedHeader.reset();
    d->creating = false;
    // The records may have been moved into the snapshot above, so the rows and both order maps are
    // reset together.
    d->rows = Rows{};
    d->order.clear();
    d->rowOf.clear();
    d->pending.clear();
    d->modified = false;
    d->editOriginal.reset();
    d->pos = -1;
    d->eof = d->bof = true;
    d->emitAll();
}

bool Table::active() const
{
    return d->state != State::Inactive;
}
Table::State Table::state() const
{
    return d->state;
}

void Table::first()
{
    d->checkActive();
    d->checkBrowseMode();
    d->moveTo(d->recordCount() > 0 ? 0 : -1);
    // Unlike bof, eof is set here only for an empty table.
    d->eof = d->recordCount() == 0;
    d->bof = true;
}

void Table::last()
{
    d->checkActive();
    d->checkBrowseMode();
    d->moveTo(d->recordCount() - 1);
    // Standing on the last record is not yet the end: eof becomes true only when next finds
    // nothing further, so a loop until eof still handles this record.
    d->eof = d->recordCount() == 0;
    d->bof = d->recordCount() == 0;
}

void Table::next()
{
    moveBy(1);
}
void Table::prior()
{
    moveBy(-1);
}
bool Table::eof() const
{
    return d->state == State::Inactive || d->eof;
}
bool Table::bof() const
{
    return d->state == State::Inactive || d->bof;
}

// Moves up to n rows, stopping at either end, and returns the signed distance covered. A flag is
// set when the move fell short: from row 3 of 5, moveBy(4) aims at 7, stops at row 4 and returns
// 1, and since 1 < 4 eof is true. From row 1, moveBy(-2) returns -1 and sets bof.
int Table::moveBy(int n)
{
    d->checkActive();
    d->checkBrowseMode();
    if (n == 0)
        return 0;
    const int count = d->recordCount();
    if (count == 0) {
        d->eof = d->bof = true;
        return 0;
    }
    // Added as long long, so a very large n cannot overflow before it is limited.
    const long long target = std::clamp<long long>(static_cast<long long>(d->pos) + n, 0, count - 1);
    const int moved = static_cast<int>(target - d->pos);
    d->moveTo(static_cast<int>(target));
    d->eof = n > 0 && moved < n;
    d->bof = n < 0 && moved > n;
    return moved;
}

int Table::recNo() const
{
    d->checkActive();
    // Counted from 1; an empty table, whose position is -1, gives 0.
    return d->pos + 1;
}

int Table::recordCount() const
{
    return d->state == State::Inactive ? 0 : d->recordCount();
}

int Table::fileReads() const
{
    return d->reads;
}

void Table::append()
{
    d->checkActive();
    d->checkBrowseMode();
    // Every stored field starts as null, including those with no declared Field.
    d->pending.assign(d->stored.size(), Value{});
    d->modified = false;
    // The missing original is what tells post that this is a new record.
    d->editOriginal.reset();
    d->state = State::Insert;
    emit stateChanged();
}

void Table::edit()
{
    d->checkActive();
    if (d->state == State::Insert || d->state == State::Edit)
        return;
    const Record* cur = d->currentRecord();
    // With no record to edit, an empty table goes into insert state instead.
    if (!cur) {
        append();
        return;
    }
    d->pending = *cur;
    // post finds the record again by this copy rather than by row number, which no longer fits if
    // the rows have changed since.
    d->editOriginal = *cur;
    d->modified = false;
    d->state = State::Edit;
    emit stateChanged();
}

// Writes the pending record to the rows, as an insertion when there is no original and as a change
// otherwise. The state and the pending values are reset only after commit has returned, so after a
// key violation the user can correct the entry and post again.
void Table::post()
{
    if (d->state != State::Insert && d->state != State::Edit)
        throw DatabaseError(notEditingText());
    const Record rec = d->pending;
    const std::optional<Record> original = d->editOriginal;
    d->commit([&](Rows& rows) {
        if (!original) {
            // A key that exists already is refused; a table without a key takes any record.
            if (d->keyCount > 0 && detail::locate(rows, rec, d->keyCount) >= 0)
                throw common::KeyViolation();
            rows.insert(detail::lowerBound(rows, rec, d->keyCount), rec);
            return;
        }
        const int at = detail::locate(rows, *original, d->keyCount);
        if (at < 0)
            throw DatabaseError(QStringLiteral("A rekordot közben egy másik program törölte vagy "
                                               "megváltoztatta a PLU számát; a módosítás nem menthető."));
        // With the key unchanged the record keeps its place, and no search for duplicates is
        // needed.
        if (d->keyCount > 0 && detail::compareKey(rec, *original, d->keyCount) == 0) {
            rows.replace(static_cast<std::size_t>(at), rec);
            return;
        }
        // Checked before the erase, so a refused key leaves the old record in the rows.
        if (d->keyCount > 0 && detail::locate(rows, rec, d->keyCount) >= 0)
            throw common::KeyViolation();
        rows.erase(static_cast<std::size_t>(at));
        // The place is computed after the erase because the indexes have shifted. Changing key 10
        // to 25 in 10, 20, 30 leaves 20, 30, where 25 belongs at 1; the place found beforehand, 2,
        // would give 20, 30, 25. Without a key the record goes back where it was.
        if (d->keyCount == 0)
            rows.insert(static_cast<std::size_t>(at), rec);
        else
            rows.insert(detail::lowerBound(rows, rec, d->keyCount), rec);
    });
    d->state = State::Browse;
    d->pending.clear();
    d->modified = false;
    d->editOriginal.reset();
    // A changed key or name may have moved the record, so its row is looked up anew.
    d->pos = d->rowOfRecord(rec);
    d->eof = d->bof = false;
    d->emitAll();
}

// The position was not touched by append or edit, so the record that was current before is current
// again.
void Table::cancel()
{
    if (d->state != State::Insert && d->state != State::Edit)
        return;
    d->state = State::Browse;
    d->pending.clear();
    d->modified = false;
    d->editOriginal.reset();
    emit stateChanged();
}

void Table::del()
{
    d->checkActive();
    // A record being inserted is not in the rows yet, so deleting it only discards the pending
    // values.
    if (d->state == State::Insert) {
        cancel();
        return;
    }
    cancel();
    const Record* cur = d->currentRecord();
    if (!cur)
        throw DatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    // Copied, because cur points into the rows that commit is about to change.
    const Record victim = *cur;
    // The neighbour that becomes current: the following record, or the preceding one at the end.
    std::optional<Record> neighbour;
    if (d->pos + 1 < d->recordCount())
        neighbour = d->rows.recs[d->order[d->pos + 1]];
    else if (d->pos > 0)
        neighbour = d->rows.recs[d->order[d->pos - 1]];
    const int oldPos = d->pos;
    d->commit([&](Rows& rows) {
        const int at = detail::locate(rows, victim, d->keyCount);
        // A record that is no longer there counts as deleted; no error is raised.
        if (at >= 0)
            rows.erase(static_cast<std::size_t>(at));
    });
    int row = neighbour ? d->rowOfRecord(*neighbour) : -1;
    // If the neighbour is missing too, the old position is used, limited to the last row. An empty
    // table gives -1.
    if (row < 0)
        row = std::min(oldPos, d->recordCount() - 1);
    d->pos = row;
    d->eof = d->recordCount() == 0;
    d->bof = d->recordCount() == 0;
    d->emitAll();
}

void Table::refresh()
{
    d->checkActive();
    d->checkBrowseMode();
    std::optional<Record> cur;
    if (const Record* c = d->currentRecord())
        cur = *c;
    // A table opened by openNew turns into an ordinary one as soon as its file exists, and is then
    // read below.
    if (d->creating) {
        if (!QFileInfo::exists(d->resolve()))
            return; // still nothing on disk: the table is as it was
        d->openPath = d->resolve();
        d->creating = false;
    }
    // The file as it was read: nothing to read again. Only an identity that had settled when
    // the records were read can vouch for them.
    if (d->fileId.settled && fileIdOf(d->openPath).unchangedSince(d->fileId))
        return;
    d->keepable = false;
    ++d->reads;
    // Read completely before anything is replaced, so a failed read leaves the present rows in
    // place.
    detail::Reread r = detail::reread(d->openPath, d->stored, d->keyCount);
    d->language = r.language;
    const int oldPos = d->pos;
    d->adopt(std::move(r.rows), r.id, std::move(r.bytes));
    int row = cur ? d->rowOfRecord(*cur) : -1;
    // When the current record is gone, the position stays as near as it can. The maximum brings an
    // empty table's -1 to the first row if records have appeared; the minimum gives -1 if none are
    // left.
    if (row < 0)
        row = std::min(std::max(oldPos, 0), d->recordCount() - 1);
    d->pos = row;
    d->eof = d->recordCount() == 0;
    d->bof = d->pos <= 0;
    d->emitAll();
}

bool Table::findKey(const QString& keyText)
{
    d->checkActive();
    d->checkBrowseMode();
    if (d->isNameIndex(d->indexName)) {
        // The name index is searched from the first row by sort key, so names that sort alike
        // match whatever their spelling, and a null name counts as empty. The first match in the
        // active order wins.
        const QByteArray wanted = common::nameSortKey(keyText);
        for (int r = 0; r < d->recordCount(); ++r) {
            const auto* s = std::get_if<QString>(&d->rows.recs[d->order[r]][d->nameField]);
            if (common::nameSortKey(s ? QStringView(*s) : QStringView()) == wanted) {
                d->moveTo(r);
                d->eof = d->bof = false;
                return true;
            }
        }
        return false;
    }
    if (d->keyCount == 0)
        throw DatabaseError(QStringLiteral("%1: No index currently active").arg(d->objectName));
    const auto& keyField = d->stored[0];
    Record probe(d->stored.size());
    // An empty text leaves the probe null and so looks for a record whose key is null.
    if (!keyText.isEmpty()) {
        switch (keyField.type) {
        case FieldType::Long:
        case FieldType::Short:
        case FieldType::AutoInc: {
            bool ok = false;
            const qint32 v = keyText.toInt(&ok, 10);
            if (!ok)
                throw DatabaseError(QStringLiteral("'%1' is not a valid integer value for field '%2'")
                                        .arg(keyText, keyField.name));
            probe[0] = v;
            break;
        }
        case FieldType::Money:
        case FieldType::Number: {
            bool ok = false;
            const double v = QLocale().toDouble(keyText, &ok);
            if (!ok)
                throw DatabaseError(QStringLiteral("'%1' is not a valid floating point value for field '%2'")
                                        .arg(keyText, keyField.name));
            probe[0] = v;
            break;
        }
        default: probe[0] = keyText;
        }
    }
    // Only the first key field is given: find the first record whose first key field matches.
    const int at = detail::locate(d->rows, probe, 1);
    if (at < 0)
        return false;
    // locate gives a record index in key order, which has to be turned into a row of the active
    // order.
    d->moveTo(d->rowOf[at]);
    d->eof = d->bof = false;
    return true;
}

int Table::recordAt(int row) const
{
    if (d->state == State::Inactive || row < 0 || row >= d->recordCount())
        return -1;
    return d->order[row];
}

int Table::rowOfRecord(int record) const
{
    // The inverse of recordAt: its argument is a record index, so it is checked against rowOf, and
    // -1 means there is no such row.
    if (d->state == State::Inactive || record < 0 || record >= static_cast<int>(d->rowOf.size()))
        return -1;
    return d->rowOf[record];
}

QString Table::indexName() const
{
    return d->indexName;
}

void Table::setIndexName(const QString& name)
{
    if (name == d->indexName)
        return;
    // A closed table takes any name; open and openNew check it against the fields then known.
    if (d->state == State::Inactive) {
        d->indexName = name;
        return;
    }
    d->checkIndexName(name);
    d->checkBrowseMode();
    // Reordering leaves record indexes as they are, so the current record is remembered by its
    // index and not by its row.
    const int cur = d->pos >= 0 ? d->order[d->pos] : -1;
    // Sent only once the name and state have been accepted, so a refused name reaches no listener.
    // Between the two signals the rows change their meaning.
    emit orderAboutToChange();
    d->indexName = name;
    d->rebuildOrder();
    d->pos = cur >= 0 ? d->rowOf[cur] : -1;
    emit orderChanged();
    emit currentRowChanged(d->pos);
}

Field* Table::findField(const QString& name)
{
    for (auto& f : d->fields) {
        if (f->fieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    }
    return nullptr;
}

Field& Table::fieldByName(const QString& name)
{
    if (Field* f = findField(name))
        return *f;
    throw DatabaseError(QStringLiteral("%1: Field '%2' not found").arg(d->objectName, name));
}

int Table::fieldCount() const
{
    return static_cast<int>(d->fields.size());
}
Field& Table::field(int i)
{
    return *d->fields.at(static_cast<std::size_t>(i));
}

const paradox::Value& Table::value(int row, int fieldIndex) const
{
    if (d->state == State::Inactive || row < 0 || row >= d->recordCount() || fieldIndex < 0
        || fieldIndex >= static_cast<int>(d->binding.size()))
        return nullValue();
    // A row goes through order to its record, and the declared field through binding to its stored
    // column. The reference points into the rows and must not be kept across a change to them.
    return d->rows.recs[d->order[row]][d->binding[fieldIndex]];
}

void Table::rowValues(int row, std::span<const int> fieldIndexes, std::span<const paradox::Value*> out) const
{
    // Called once a record by writers walking the whole table: the row is checked once.
    const std::size_t n = std::min(fieldIndexes.size(), out.size());
    const Value* const none = &nullValue();
    if (d->state == State::Inactive || row < 0 || row >= d->recordCount()) {
        std::fill_n(out.begin(), n, none);
        return;
    }
    const Value* const rec = d->rows.recs[d->order[row]].data();
    const int* const binding = d->binding.data();
    const auto bound = static_cast<unsigned>(d->binding.size());
    for (std::size_t i = 0; i < n; ++i) {
        // As unsigned, a negative index becomes a huge number, so the one comparison below catches
        // both ends of the range.
        const auto f = static_cast<unsigned>(fieldIndexes[i]);
        out[i] = f < bound ? rec + binding[f] : none;
    }
}

QString Table::displayText(int row, int fieldIndex) const
{
    if (fieldIndex < 0 || fieldIndex >= static_cast<int>(d->fields.size()))
        return {};
    return d->fields[fieldIndex]->displayTextOf(value(row, fieldIndex));
}

int Table::currentRow() const
{
    return d->state == State::Inactive ? -1 : d->pos;
}

void Table::setCurrentRow(int row)
{
    d->checkActive();
    d->checkBrowseMode();
    // An empty table has no row to go to, and clamp needs an upper limit that is not below the
    // lower one.
    if (d->recordCount() == 0)
        return;
    d->moveTo(std::clamp(row, 0, d->recordCount() - 1));
    d->eof = d->bof = false;
}

void Table::upsertMany(const std::vector<paradox::Record>& in, bool replaceAll)
{
    // Makes the copy that the other overload converts in place and moves from, so the caller's
    // records stay unchanged.
    upsertMany(std::vector<Record>(in), replaceAll);
}

// Adds or replaces many records in a single commit. The converted records are moved from inside
// it, so the change can be applied only once.
void Table::upsertMany(std::vector<paradox::Record>&& converted, bool replaceAll)
{
    d->checkActive();
    d->checkBrowseMode();
    // Every row is checked and converted before the file is touched.
    for (Record& r : converted)
        detail::convertRow(d->fields, d->binding, d->stored.size(), d->language, d->objectName, r);
    std::optional<Record> cur;
    if (const Record* c = d->currentRecord())
        cur = *c;
    d->commit([&](Rows& rows) {
        if (d->keyCount == 0) {
            // Without a key every row is a new record, appended in the given order.
            if (replaceAll) {
                Rows fresh;
                fresh.recs = std::move(converted);
                // recs and keys run in parallel and must have the same length.
                fresh.keys.resize(fresh.recs.size());
                rows.replaceAll(std::move(fresh));
            } else {
                for (Record& r : converted)
                    rows.insert(rows.recs.size(), std::move(r));
            }
            return;
        }
        rows.replaceAll(detail::mergeByKey(rows, std::move(converted), d->binding, d->keyCount, replaceAll));
    });
    // The old current record is looked up by content; if it did not survive, the first row becomes
    // current.
    int row = cur ? d->rowOfRecord(*cur) : -1;
    if (row < 0)
        row = d->recordCount() > 0 ? 0 : -1;
    d->pos = row;
    d->eof = d->recordCount() == 0;
    d->bof = d->pos <= 0;
    d->emitAll();
}

// Changes all the given records or none. Sizes, keys and new values are checked first, then, under
// the lock, each record is compared with its "before" image; the rows are touched only when every
// one has matched.
void Table::replaceRecords(std::span<const RecordChange> changes, const std::function<void()>& beforeWrite)
{
    d->checkActive();
    d->checkBrowseMode();
    const QString changed = QStringLiteral("A PLU táblát közben egy másik program megváltoztatta, ezért a "
                                           "módosítás elmaradt; a PLU tábla nem változott. "
                                           "Nézze át újra a változásokat!");
    const std::size_t declared = d->binding.size();
    // The values that change, as the table stores them (stored field, value), change by change;
    // values that stay as they were need no conversion (nor their text a code-page check).
    std::vector<std::pair<int, Value>> values;
    values.reserve(changes.size()); // usually one a record
    // Marks where each change's entries begin in values, with one closing entry: changes with 1, 0
    // and 2 new values give 0, 1, 1, 3, so change k owns the entries from firstValue[k] up to
    // firstValue[k + 1].
    std::vector<std::size_t> firstValue;
    firstValue.reserve(changes.size() + 1);
    for (const RecordChange& c : changes) {
        const Record& before = *c.before;
        const Record& after = *c.after;
        for (const Record* r : {&before, &after}) {
            if (r->size() != declared)
                throw DatabaseError(QStringLiteral("%1: a rekord %2 mezőt tartalmaz, %3 helyett")
                                        .arg(d->objectName)
                                        .arg(r->size())
                                        .arg(declared));
        }
        // Without a key there is nothing reliable to find the record by, so the call is refused.
        if (d->keyCount == 0)
            throw DatabaseError(QStringLiteral("%1: a rekord kulcsa nem változhat").arg(d->objectName));
        firstValue.push_back(values.size());
        for (std::size_t f = 0; f < declared; ++f) {
            if (after[f] == before[f])
                continue;
            Value v = detail::convertValue(*d->fields[f], after[f], d->language, d->objectName);
            // A changed key would move the record and upset the positions collected below.
            if (d->binding[f] < d->keyCount)
                throw DatabaseError(QStringLiteral("%1: a rekord kulcsa nem változhat").arg(d->objectName));
            values.emplace_back(d->binding[f], std::move(v));
        }
    }
    firstValue.push_back(values.size());
    std::optional<Record> cur;
    if (const Record* c = d->currentRecord())
        cur = *c;
    // Held until the method ends, so no other writer that takes this lock can get between the
    // comparison and the write.
    DirLock lock(QFileInfo(d->openPath).absolutePath());
    // When the file has changed, the fresh rows are shown and the call is refused, since the
    // caller's changes were made against the earlier contents.
    if (d->catchUpWithDisk() || d->creating) {
        int row = cur ? d->rowOfRecord(*cur) : -1;
        d->pos = row >= 0 ? row : (d->recordCount() > 0 ? 0 : -1);
        d->emitAll();
        throw DatabaseError(changed);
    }
    // The key in the stored layout: the caller's record itself when the key fields are bound
    // in place.
    Record probe;
    bool keyInPlace = true;
    // With a one-field key stored in column 0, declared field 0 bound to it can be compared
    // directly; if it were declared field 2, the key would have to be copied into probe first.
    for (std::size_t f = 0; f < declared; ++f)
        keyInPlace = keyInPlace && (d->binding[f] >= d->keyCount || d->binding[f] == int(f));
    if (!keyInPlace)
        probe.resize(d->stored.size());
    std::vector<int> at;
    at.reserve(changes.size());
    const auto& recs = d->rows.recs;
    for (const RecordChange& c : changes) {
        const Record& before = *c.before;
        const Record* key = &before;
        if (!keyInPlace) {
            // Only the key columns are filled; the comparison looks at the first keyCount columns
            // and no others.
            for (std::size_t f = 0; f < declared; ++f)
                if (d->binding[f] < d->keyCount)
                    probe[std::size_t(d->binding[f])] = before[f];
            key = &probe;
        }
        // Changes usually come in key order: the row after the last one found is tried first,
        // and taken only where the search would have found it too.
        int i = -1;
        const std::size_t next = at.empty() ? 0 : std::size_t(at.back()) + 1;
        // The second comparison makes sure that the row before has a smaller key, so this is the
        // first of any equal ones, as locate would return.
        if (next > 0 && next < recs.size() && detail::compareKey(recs[next], *key, d->keyCount) == 0
            && detail::compareKey(recs[next - 1], *key, d->keyCount) < 0)
            i = int(next);
        else
            i = detail::locate(d->rows, *key, d->keyCount);
        if (i < 0)
            throw DatabaseError(changed);
        const Record& now = recs[std::size_t(i)];
        // Every declared field must still have its "before" value, not only those that change; one
        // difference stops the whole call.
        for (std::size_t f = 0; f < declared; ++f) {
            if (!(now[d->binding[f]] == before[f]))
                throw DatabaseError(changed);
        }
        at.push_back(i);
    }
    // Runs after all the checks and under the lock; if it throws, nothing has been changed.
    if (beforeWrite)
        beforeWrite();
    d->commit([&](Rows& rows) {
        // The log's room first: growing it entry by entry moves every entry again and again.
        if (rows.journal)
            rows.journal->reserve(rows.journal->size() + values.size());
        for (std::size_t k = 0; k < at.size(); ++k) {
            for (std::size_t v = firstValue[k]; v < firstValue[k + 1]; ++v) {
                auto& [field, value] = values[v];
                // The last argument is true when the field the name index sorts by changes. The
                // value is moved out, so it can be used only once.
                rows.replaceValue(std::size_t(at[k]), std::size_t(field), std::move(value), field == d->nameField);
            }
        }
    }, /*caughtUp=*/true); // checked above under this lock: the positions found are those written
    const int row = cur ? d->rowOfRecord(*cur) : -1;
    d->pos = row >= 0 ? row : (d->recordCount() > 0 ? 0 : -1);
    d->eof = d->recordCount() == 0;
    d->bof = d->pos <= 0;
    d->emitAll();
}

// In insert and edit state the pending values are given, so a Field reads back what was just set;
// otherwise it is the current record's value, or null when there is none.
const paradox::Value& Table::fieldValue(int fieldIndex) const
{
    if (d->state == State::Inactive || fieldIndex < 0 || fieldIndex >= static_cast<int>(d->binding.size()))
        return nullValue();
    const int s = d->binding[fieldIndex];
    if (d->state == State::Insert || d->state == State::Edit)
        return d->pending[s];
    const Record* cur = d->currentRecord();
    return cur ? (*cur)[s] : nullValue();
}

void Table::setFieldValue(int fieldIndex, paradox::Value v)
{
    if (d->state != State::Insert && d->state != State::Edit)
        throw DatabaseError(notEditingText());
    // Only the pending copy changes here; the rows stay as they are until post. The index is not
    // checked, so it must be one that declareField gave out and that opening has bound.
    d->pending[d->binding[fieldIndex]] = std::move(v);
    d->modified = true;
}

} // namespace store
