#include "store/Table.h"

#include "common/Ansi.h"
#include "common/Errors.h"
#include "common/NameOrder.h"
#include "store/FileLock.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <numeric>
#include <optional>
#include <utility>

namespace store {

namespace {

using common::DatabaseError;
using paradox::FieldType;
using paradox::Record;
using paradox::Value;

const QString nameIndex = QStringLiteral("nevidx");
const QString nameIndexField = QStringLiteral("nev");

const Value& nullValue()
{
    static const Value v;
    return v;
}

QString closedText() { return QStringLiteral("Cannot perform this operation on a closed dataset"); }
QString notEditingText() { return QStringLiteral("Dataset not in edit or insert mode"); }

QString typeName(FieldType t)
{
    switch (t) {
    case FieldType::Alpha: return QStringLiteral("String");
    case FieldType::Long: return QStringLiteral("Integer");
    case FieldType::Short: return QStringLiteral("Smallint");
    case FieldType::Money: return QStringLiteral("Currency");
    case FieldType::Number: return QStringLiteral("Float");
    case FieldType::Date: return QStringLiteral("Date");
    case FieldType::Logical: return QStringLiteral("Boolean");
    case FieldType::AutoInc: return QStringLiteral("AutoInc");
    default: return QStringLiteral("Unknown");
    }
}

// Bytes a field of this type takes in a record; 0 for types this program cannot create.
int storageSize(FieldType t, int declared)
{
    switch (t) {
    case FieldType::Alpha: return declared >= 1 && declared <= 255 ? declared : 0;
    case FieldType::Short: return 2;
    case FieldType::Long:
    case FieldType::AutoInc:
    case FieldType::Date: return 4;
    case FieldType::Money:
    case FieldType::Number: return 8;
    case FieldType::Logical: return 1;
    default: return 0;
    }
}

// Null sorts first, as a blank key does in the engine's indexes.
int compareValue(const Value& a, const Value& b)
{
    if (a.index() != b.index())
        return a.index() < b.index() ? -1 : 1;
    if (const auto* x = std::get_if<qint32>(&a)) {
        const qint32 y = std::get<qint32>(b);
        return *x < y ? -1 : (*x > y ? 1 : 0);
    }
    if (const auto* x = std::get_if<double>(&a)) {
        const double y = std::get<double>(b);
        return *x < y ? -1 : (*x > y ? 1 : 0);
    }
    if (const auto* x = std::get_if<QString>(&a))
        return x->compare(std::get<QString>(b));
    if (const auto* x = std::get_if<QByteArray>(&a))
        return x->compare(std::get<QByteArray>(b));
    return 0;
}

// The records of a table in key order, with the name-order sort keys kept beside them
// (computed only when the name order is wanted). While a change is being written, every
// operation is logged so that a failed write can put the records back without a copy.
struct Rows {
    using SortKey = std::optional<QByteArray>;   // name-order key, compared as bytes
    std::vector<Record> recs;
    std::vector<SortKey> keys;

    struct Undo {
        enum class Kind { Inserted, Erased, Replaced, Swapped } kind;
        std::size_t at = 0;
        Record rec;                        // Erased, Replaced: the record that was there
        SortKey key;
        std::vector<Record> allRecs;       // Swapped: the whole former contents
        std::vector<SortKey> allKeys;
    };
    std::vector<Undo>* journal = nullptr;

    // Each operation makes room for itself and its log entry first: once it changes anything it
    // cannot fail half-way (the moves below do not throw).
    void insert(std::size_t at, Record r)
    {
        if (recs.size() == recs.capacity())
            recs.reserve(2 * recs.size() + 16);
        if (keys.size() == keys.capacity())
            keys.reserve(2 * keys.size() + 16);
        if (journal)
            journal->push_back({Undo::Kind::Inserted, at, {}, {}, {}, {}});
        recs.insert(recs.begin() + static_cast<std::ptrdiff_t>(at), std::move(r));
        keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(at), std::nullopt);
    }
    void erase(std::size_t at)
    {
        if (journal) {
            Undo& u = journal->emplace_back(Undo{Undo::Kind::Erased, at, {}, {}, {}, {}});
            u.rec = std::move(recs[at]);
            u.key = std::move(keys[at]);
        }
        recs.erase(recs.begin() + static_cast<std::ptrdiff_t>(at));
        keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(at));
    }
    void replace(std::size_t at, Record r)
    {
        if (journal) {
            Undo& u = journal->emplace_back(Undo{Undo::Kind::Replaced, at, {}, {}, {}, {}});
            u.rec = std::move(recs[at]);
            u.key = std::move(keys[at]);
        }
        recs[at] = std::move(r);
        keys[at].reset();
    }
    // Takes the other's records as a whole.
    void replaceAll(Rows&& other)
    {
        if (journal) {
            Undo& u = journal->emplace_back(Undo{Undo::Kind::Swapped, 0, {}, {}, {}, {}});
            u.allRecs = std::move(recs);
            u.allKeys = std::move(keys);
        }
        recs = std::move(other.recs);
        keys = std::move(other.keys);
    }
    // Reverts the logged operations, newest first. Only moves and vector shifts: the room for
    // them exists already, so this does not fail for want of memory.
    void undo(std::vector<Undo>& log)
    {
        for (auto it = log.rbegin(); it != log.rend(); ++it) {
            const auto at = static_cast<std::ptrdiff_t>(it->at);
            switch (it->kind) {
            case Undo::Kind::Inserted:
                recs.erase(recs.begin() + at);
                keys.erase(keys.begin() + at);
                break;
            case Undo::Kind::Erased:
                recs.insert(recs.begin() + at, std::move(it->rec));
                keys.insert(keys.begin() + at, std::move(it->key));
                break;
            case Undo::Kind::Replaced:
                recs[it->at] = std::move(it->rec);
                keys[it->at] = std::move(it->key);
                break;
            case Undo::Kind::Swapped:
                recs = std::move(it->allRecs);
                keys = std::move(it->allKeys);
                break;
            }
        }
        log.clear();
    }
};

struct Snapshot {
    paradox::TableData data;
    FileId id;
};

// Reads the file and the identity of exactly the contents read: a writer that replaced the file
// in between shows as a changed identity, and the read is repeated.
Snapshot readSnapshot(const QString& path)
{
    for (int attempt = 0;; ++attempt) {
        Snapshot s;
        s.id = fileIdOf(path);
        s.data = paradox::readFile(path);
        if (fileIdOf(path) == s.id || attempt >= 20)
            return s;
    }
}

} // namespace

struct Table::Impl {
    Table* q;
    QString objectName;
    std::vector<std::unique_ptr<Field>> fields;
    std::vector<FieldDefEntry> fieldDefs;
    std::vector<IndexDefEntry> indexDefs;
    QString databaseName;
    QString tableName;
    QString indexName;

    State state = State::Inactive;
    QString openPath;
    FileId fileId;
    paradox::KnownIndex knownIndex;   // the .PX our last write or start-up left on disk
    paradox::KnownRecords knownRecords;   // the .DB our last write left on disk
    // What Open read, kept by a Close that follows no write: an Open of the same, unchanged
    // file takes it instead of reading the file again (start-up opens and closes the table
    // just before the window or a command opens it).
    std::optional<paradox::Header> openedHeader;
    bool keepable = false;   // the records are still exactly what Open read
    std::optional<Snapshot> kept;
    QString keptPath;
    bool creating = false;            // opened by openNew, no file yet: the first write creates it
    std::vector<paradox::FieldDef> stored;
    int keyCount = 0;
    paradox::Language language;   // of the open table; for createTable, the one to create with
    std::vector<int> binding;   // declared field -> stored field
    int nameField = -1;         // stored field of the name index
    Rows rows;
    std::vector<int> order;     // row -> record
    std::vector<int> rowOf;     // record -> row
    int pos = -1;               // cursor row, -1 when none
    bool eof = true;
    bool bof = true;

    Record pending;
    bool modified = false;
    std::optional<Record> editOriginal;

    explicit Impl(Table* t, QString name) : q(t), objectName(std::move(name)) {}

    void newLayout(std::vector<paradox::FieldDef>& defs, int& keys) const;

    QString directory() const
    {
        return databaseName.isEmpty() ? QDir::currentPath() : QDir(databaseName).absolutePath();
    }

    QString fileName() const
    {
        QString n = tableName;
        if (QFileInfo(n).suffix().isEmpty())
            n += QStringLiteral(".db");
        return n;
    }

    // The file the object names; an existing file whose name differs only in letter case counts.
    QString resolve() const
    {
        const QDir dir(directory());
        const QString name = fileName();
        if (QFileInfo::exists(dir.filePath(name)))
            return dir.filePath(name);
        const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QString& e : entries) {
            if (e.compare(name, Qt::CaseInsensitive) == 0)
                return dir.filePath(e);
        }
        return dir.filePath(name);
    }

    void checkActive() const
    {
        if (state == State::Inactive)
            throw DatabaseError(closedText());
    }

    int recordCount() const { return static_cast<int>(rows.recs.size()); }

    int compareKey(const Record& a, const Record& b) const
    {
        for (int i = 0; i < keyCount; ++i) {
            if (int c = compareValue(a[i], b[i]))
                return c;
        }
        return 0;
    }

    // Index of the record with the same key (the same contents in a table without a key), or -1.
    int locate(const Rows& r, const Record& probe) const
    {
        if (keyCount == 0) {
            for (std::size_t i = 0; i < r.recs.size(); ++i) {
                if (r.recs[i] == probe)
                    return static_cast<int>(i);
            }
            return -1;
        }
        const std::size_t at = lowerBound(r, probe);
        if (at < r.recs.size() && compareKey(r.recs[at], probe) == 0)
            return static_cast<int>(at);
        return -1;
    }

    std::size_t lowerBound(const Rows& r, const Record& probe) const
    {
        if (keyCount == 0)
            return r.recs.size();
        auto it = std::lower_bound(r.recs.begin(), r.recs.end(), probe,
                                   [this](const Record& a, const Record& b) { return compareKey(a, b) < 0; });
        return static_cast<std::size_t>(it - r.recs.begin());
    }

    // Returns whether the records were in key order already.
    bool sortByKey(Rows& r) const
    {
        if (keyCount == 0)
            return true;
        auto less = [this](const Record& a, const Record& b) { return compareKey(a, b) < 0; };
        if (std::is_sorted(r.recs.begin(), r.recs.end(), less))
            return true;
        std::stable_sort(r.recs.begin(), r.recs.end(), less);
        return false;
    }

    bool isNameIndex(const QString& name) const
    {
        return name.compare(nameIndex, Qt::CaseInsensitive) == 0;
    }

    int storedFieldNamed(const QString& name) const
    {
        for (std::size_t i = 0; i < stored.size(); ++i) {
            if (stored[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return static_cast<int>(i);
        }
        return -1;
    }

    void checkIndexName(const QString& name) const
    {
        if (name.isEmpty())
            return;
        if (!isNameIndex(name) || storedFieldNamed(nameIndexField) < 0)
            throw DatabaseError(QStringLiteral("Index '%1' not found").arg(name));
    }

    void rebuildOrder()
    {
        const int n = recordCount();
        order.resize(n);
        std::iota(order.begin(), order.end(), 0);
        if (!indexName.isEmpty() && nameField >= 0) {
            for (int i = 0; i < n; ++i) {
                auto& k = rows.keys[i];
                if (!k) {
                    const Value& v = rows.recs[i][nameField];
                    const auto* s = std::get_if<QString>(&v);
                    k.emplace(common::nameSortKey(s ? QStringView(*s) : QStringView()));
                }
            }
            // Stable: equal names stay in key (PLU number) order.
            std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
                return rows.keys[a]->compare(*rows.keys[b]) < 0;
            });
        }
        rowOf.assign(n, 0);
        for (int r = 0; r < n; ++r)
            rowOf[order[r]] = r;
    }

    const Record* currentRecord() const
    {
        if (pos < 0 || pos >= recordCount())
            return nullptr;
        return &rows.recs[order[pos]];
    }

    int rowOfRecord(const Record& probe) const
    {
        const int i = locate(rows, probe);
        return i < 0 ? -1 : rowOf[i];
    }

    // Binds the declared fields to the stored ones; the engine's open-time checks.
    std::vector<int> bind(const std::vector<paradox::FieldDef>& st) const
    {
        std::vector<int> b;
        for (const auto& f : fields) {
            int found = -1;
            for (std::size_t i = 0; i < st.size(); ++i) {
                if (st[i].name.compare(f->fieldName(), Qt::CaseInsensitive) == 0) {
                    found = static_cast<int>(i);
                    break;
                }
            }
            if (found < 0)
                throw DatabaseError(QStringLiteral("%1: Field '%2' not found").arg(objectName, f->fieldName()));
            const auto& s = st[found];
            if (s.type != f->dataType())
                throw DatabaseError(QStringLiteral("%1: Type mismatch for field '%2', expecting: %3 actual: %4")
                                        .arg(objectName, f->fieldName(), typeName(f->dataType()), typeName(s.type)));
            if (f->dataType() == FieldType::Alpha && s.size != f->size())
                throw DatabaseError(QStringLiteral("%1: Size mismatch for field '%2', expecting: %3 actual: %4")
                                        .arg(objectName, f->fieldName())
                                        .arg(f->size())
                                        .arg(s.size));
            b.push_back(found);
        }
        return b;
    }

    void adopt(Rows fresh, const FileId& id)
    {
        knownRecords = {};   // records read anew: the bytes on disk are not ours to know
        rows = std::move(fresh);
        fileId = id;
        rebuildOrder();
    }

    // Makes the records those on disk now: they are ours unless another process replaced the
    // file since we read it. Call with the directory lock held.
    void catchUpWithDisk()
    {
        if (creating) {
            // Still no table: the write creates it. One that another process created meanwhile
            // is read like any change of theirs, and the write goes into it.
            const QString now = resolve();
            if (!QFileInfo::exists(now))
                return;
            openPath = now;
            creating = false;
            fileId = FileId{};
        }
        const FileId id = fileIdOf(openPath);
        if (id == fileId)
            return;
        Snapshot s = readSnapshot(openPath);
        keepable = false;
        if (!(s.data.header.fields == stored) || s.data.header.keyFieldCount != keyCount)
            throw DatabaseError(QStringLiteral(
                "A PLU tábla szerkezetét közben egy másik program megváltoztatta. Zárja be, majd nyissa meg újra a táblát."));
        Rows fresh;
        fresh.recs = std::move(s.data.records);
        fresh.keys.assign(fresh.recs.size(), std::nullopt);
        sortByKey(fresh);
        language = paradox::languageOf(s.data.header);
        adopt(std::move(fresh), s.id);
    }

    // The read-modify-write of every change: lock, re-read when another process changed the
    // file, apply the change by key to those records in place, write durably. On failure the
    // change is undone, so the table keeps what it had (the fresh records when they were read),
    // and the error goes to the caller.
    template <typename Apply>
    void commit(Apply&& apply)
    {
        DirLock lock(QFileInfo(openPath).absolutePath());
        catchUpWithDisk();
        std::vector<Rows::Undo> log;
        rows.journal = &log;
        try {
            apply(rows);
            rows.journal = nullptr;
            keepable = false;
            // Records replaced in place need only their own bytes encoded again.
            for (const Rows::Undo& u : log) {
                if (u.kind == Rows::Undo::Kind::Replaced)
                    knownRecords.replaced.push_back(u.at);
                else
                    knownRecords.rearranged = true;
            }
            paradox::writeTable(openPath, stored, keyCount, rows.recs, language, &knownIndex,
                                &knownRecords);
        } catch (...) {
            rows.journal = nullptr;
            rows.undo(log);
            knownRecords = {};
            throw;
        }
        creating = false;
        rebuildOrder();
        try {
            fileId = fileIdOf(openPath);
        } catch (const common::IoError&) {
            // The change is on disk; not knowing the file's identity only means that the next
            // change reads the file again first.
            fileId = FileId{};
        }
    }

    void emitAll()
    {
        emit q->rowsReset();
        emit q->currentRowChanged(q->currentRow());
        emit q->stateChanged();
    }

    // Posts a changed pending record, abandons an unchanged one.
    void checkBrowseMode()
    {
        if (state != State::Insert && state != State::Edit)
            return;
        if (modified)
            q->post();
        else
            q->cancel();
    }

    void moveTo(int row)
    {
        const int old = pos;
        pos = row;
        if (old != pos)
            emit q->currentRowChanged(pos);
    }

    void convertRow(const Record& in, Record& out) const
    {
        if (in.size() != fields.size())
            throw DatabaseError(QStringLiteral("%1: a rekord %2 mezőt tartalmaz, %3 helyett")
                                    .arg(objectName).arg(in.size()).arg(fields.size()));
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const Field& f = *fields[i];
            Value v = in[i];
            switch (f.dataType()) {
            case FieldType::Alpha:
                if (auto* s = std::get_if<QString>(&v)) {
                    (void)common::toCodePage(*s, language.codePage); // EncodingError before anything is stored
                    *s = s->left(f.size());
                    if (s->isEmpty())
                        v = std::monostate{};
                } else if (!std::holds_alternative<std::monostate>(v)) {
                    throw DatabaseError(QStringLiteral("%1: Type mismatch for field '%2'").arg(objectName, f.fieldName()));
                }
                break;
            case FieldType::Money:
            case FieldType::Number:
                if (auto* n = std::get_if<qint32>(&v))
                    v = static_cast<double>(*n);
                else if (!std::holds_alternative<double>(v) && !std::holds_alternative<std::monostate>(v))
                    throw DatabaseError(QStringLiteral("%1: Type mismatch for field '%2'").arg(objectName, f.fieldName()));
                break;
            default:
                if (!std::holds_alternative<qint32>(v) && !std::holds_alternative<std::monostate>(v))
                    throw DatabaseError(QStringLiteral("%1: Type mismatch for field '%2'").arg(objectName, f.fieldName()));
            }
            out[binding[i]] = std::move(v);
        }
    }
};

Table::Table(const QString& objectName, QObject* parent) : QObject(parent), d(std::make_unique<Impl>(this, objectName))
{
    setObjectName(objectName);
}

Table::~Table() = default;

Field& Table::declareField(const QString& name, paradox::FieldType type, int size)
{
    if (d->state != State::Inactive)
        throw DatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"));
    const int index = static_cast<int>(d->fields.size());
    d->fields.push_back(std::make_unique<Field>(this, index, name, type, size));
    return *d->fields.back();
}

std::vector<FieldDefEntry>& Table::fieldDefs() { return d->fieldDefs; }

void Table::addFieldDef(const QString& name, paradox::FieldType type, int size, bool required)
{
    for (const auto& f : d->fieldDefs) {
        if (f.name.compare(name, Qt::CaseInsensitive) == 0)
            throw DatabaseError(QStringLiteral("Duplicate field name '%1'").arg(name));
    }
    d->fieldDefs.push_back({name, type, size, required});
}

std::vector<IndexDefEntry>& Table::indexDefs() { return d->indexDefs; }

paradox::Language Table::language() const { return d->language; }
void Table::setLanguage(const paradox::Language& language) { d->language = language; }

void Table::setDatabaseName(const QString& name) { d->databaseName = name; }
QString Table::databaseName() const { return d->databaseName; }
void Table::setTableName(const QString& name) { d->tableName = name; }
QString Table::tableName() const { return d->tableName; }
QString Table::filePath() const { return d->resolve(); }

// The layout createTable creates: the field definitions (or the declared fields) and the
// number of key fields of the primary index.
void Table::Impl::newLayout(std::vector<paradox::FieldDef>& defs, int& keys) const
{
    if (state != State::Inactive)
        throw DatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"));
    defs.clear();
    auto add = [&defs](const QString& name, FieldType type, int size) {
        for (const auto& f : defs) {
            if (f.name.compare(name, Qt::CaseInsensitive) == 0)
                throw DatabaseError(QStringLiteral("Duplicate field name '%1'").arg(name));
        }
        const int bytes = storageSize(type, size);
        if (bytes == 0)
            throw DatabaseError(QStringLiteral("Invalid field type or size: '%1'").arg(name));
        defs.push_back({name, type, bytes});
    };
    if (!fieldDefs.empty()) {
        for (const auto& f : fieldDefs)
            add(f.name, f.type, f.size);
    } else {
        for (const auto& f : fields)
            add(f->fieldName(), f->dataType(), f->size());
    }
    keys = 0;
    for (const auto& ix : indexDefs) {
        if (!ix.primary)
            continue;
        int at = -1;
        for (std::size_t i = 0; i < defs.size(); ++i) {
            if (defs[i].name.compare(ix.field, Qt::CaseInsensitive) == 0)
                at = static_cast<int>(i);
        }
        if (at < 0)
            throw DatabaseError(QStringLiteral("%1: Field '%2' not found").arg(objectName, ix.field));
        if (at != 0)
            throw DatabaseError(QStringLiteral("Key field '%1' must be the first field").arg(ix.field));
        keys = 1;
    }
    if (defs.empty())
        throw DatabaseError(QStringLiteral("%1: No fields defined for table").arg(objectName));
}

void Table::createTable()
{
    std::vector<paradox::FieldDef> defs;
    int keys = 0;
    d->newLayout(defs, keys);
    const QString path = d->resolve();
    DirLock lock(QFileInfo(path).absolutePath());
    d->knownRecords = {};
    paradox::writeTable(path, defs, keys, {}, d->language, &d->knownIndex);
}

void Table::openNew()
{
    if (d->state != State::Inactive)
        return;
    std::vector<paradox::FieldDef> defs;
    int keys = 0;
    d->newLayout(defs, keys);
    std::vector<int> binding = d->bind(defs);
    const int nameField = [&] {
        for (std::size_t i = 0; i < defs.size(); ++i)
            if (defs[i].name.compare(nameIndexField, Qt::CaseInsensitive) == 0)
                return static_cast<int>(i);
        return -1;
    }();
    if (!d->indexName.isEmpty() && (!d->isNameIndex(d->indexName) || nameField < 0))
        throw DatabaseError(QStringLiteral("Index '%1' not found").arg(d->indexName));
    d->fieldDefs.clear();
    for (const auto& f : defs)
        d->fieldDefs.push_back({f.name, f.type, f.type == FieldType::Alpha ? f.size : 0, false});
    d->stored = std::move(defs);
    d->keyCount = keys;
    d->binding = std::move(binding);
    d->nameField = nameField;
    d->openPath = d->resolve();
    d->creating = true;
    d->keepable = false;
    d->adopt(Rows{}, FileId{});
    d->state = State::Browse;
    d->pos = -1;
    d->eof = d->bof = true;
    d->pending.clear();
    d->modified = false;
    d->editOriginal.reset();
    d->emitAll();
}

void Table::keepRead(const QString& path, paradox::TableData data, const common::FileId& id)
{
    if (d->state != State::Inactive)
        return;
    d->kept = Snapshot{std::move(data), id};
    d->keptPath = path;
}

void Table::keepCheckedIndex(const common::FileId& id, QByteArray bytes)
{
    d->knownIndex = {id, std::move(bytes)};
}

void Table::open()
{
    if (d->state != State::Inactive)
        return;
    const QString path = d->resolve();
    std::optional<Snapshot> kept = std::exchange(d->kept, std::nullopt);
    if (kept) {
        try {
            if (d->keptPath != path || fileIdOf(path) != kept->id)
                kept.reset();
        } catch (const common::IoError&) {
            kept.reset();   // the read below reports what is wrong with the file
        }
    }
    Snapshot s = kept ? std::move(*kept) : readSnapshot(path);
    const auto& header = s.data.header;
    d->fieldDefs.clear();
    for (const auto& f : header.fields)
        d->fieldDefs.push_back({f.name, f.type, f.type == FieldType::Alpha ? f.size : 0, false});
    // Like the field definitions, kept even when binding fails: an upgrade creates its copy
    // with the old table's language setting.
    d->language = paradox::languageOf(header);
    std::vector<int> binding = d->bind(header.fields);

    d->stored = header.fields;
    d->keyCount = std::clamp(header.keyFieldCount, 0, static_cast<int>(header.fields.size()));
    const int nameField = d->storedFieldNamed(nameIndexField);
    if (!d->indexName.isEmpty() && (!d->isNameIndex(d->indexName) || nameField < 0))
        throw DatabaseError(QStringLiteral("Index '%1' not found").arg(d->indexName));

    Rows rows;
    rows.recs = std::move(s.data.records);
    rows.keys.assign(rows.recs.size(), std::nullopt);
    const bool inFileOrder = d->sortByKey(rows);
    d->binding = std::move(binding);
    d->nameField = nameField;
    d->openPath = path;
    d->creating = false;
    const qsizetype count = qsizetype(rows.recs.size());
    d->adopt(std::move(rows), s.id);
    // A file this program wrote: the first change encodes only the records it replaces.
    if (inFileOrder && paradox::isOwnLayout(s.data.bytes, d->stored, d->keyCount, count,
                             QFileInfo(path).fileName(), d->language))
        d->knownRecords.bytes = s.data.bytes;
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

void Table::close()
{
    if (d->state == State::Inactive)
        return;
    d->state = State::Inactive;
    d->kept.reset();
    if (!d->creating && d->keepable && d->openedHeader && d->fileId != FileId{}) {
        d->kept = Snapshot{paradox::TableData{std::move(*d->openedHeader), std::move(d->rows.recs),
                                              std::move(d->knownRecords.bytes)},
                           d->fileId};
        d->keptPath = d->openPath;
    }
    d->openedHeader.reset();
    d->creating = false;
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

bool Table::active() const { return d->state != State::Inactive; }
Table::State Table::state() const { return d->state; }

void Table::first()
{
    d->checkActive();
    d->checkBrowseMode();
    d->moveTo(d->recordCount() > 0 ? 0 : -1);
    d->eof = d->recordCount() == 0;
    d->bof = true;
}

void Table::last()
{
    d->checkActive();
    d->checkBrowseMode();
    d->moveTo(d->recordCount() - 1);
    d->eof = d->recordCount() == 0;
    d->bof = d->recordCount() == 0;
}

void Table::next() { moveBy(1); }
void Table::prior() { moveBy(-1); }
bool Table::eof() const { return d->state == State::Inactive || d->eof; }
bool Table::bof() const { return d->state == State::Inactive || d->bof; }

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
    return d->pos + 1;
}

int Table::recordCount() const { return d->state == State::Inactive ? 0 : d->recordCount(); }

void Table::append()
{
    d->checkActive();
    d->checkBrowseMode();
    d->pending.assign(d->stored.size(), Value{});
    d->modified = false;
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
    if (!cur) {
        append();
        return;
    }
    d->pending = *cur;
    d->editOriginal = *cur;
    d->modified = false;
    d->state = State::Edit;
    emit stateChanged();
}

void Table::post()
{
    if (d->state != State::Insert && d->state != State::Edit)
        throw DatabaseError(notEditingText());
    const Record rec = d->pending;
    const std::optional<Record> original = d->editOriginal;
    d->commit([&](Rows& rows) {
        if (!original) {
            if (d->keyCount > 0 && d->locate(rows, rec) >= 0)
                throw DatabaseError(QStringLiteral("Key violation"));
            rows.insert(d->lowerBound(rows, rec), rec);
            return;
        }
        const int at = d->locate(rows, *original);
        if (at < 0)
            throw DatabaseError(QStringLiteral(
                "A rekordot közben egy másik program törölte vagy megváltoztatta a PLU számát; a módosítás nem menthető."));
        if (d->keyCount > 0 && d->compareKey(rec, *original) == 0) {
            rows.replace(static_cast<std::size_t>(at), rec);
            return;
        }
        if (d->keyCount > 0 && d->locate(rows, rec) >= 0)
            throw DatabaseError(QStringLiteral("Key violation"));
        rows.erase(static_cast<std::size_t>(at));
        if (d->keyCount == 0)
            rows.insert(static_cast<std::size_t>(at), rec);
        else
            rows.insert(d->lowerBound(rows, rec), rec);
    });
    d->state = State::Browse;
    d->pending.clear();
    d->modified = false;
    d->editOriginal.reset();
    d->pos = d->rowOfRecord(rec);
    d->eof = d->bof = false;
    d->emitAll();
}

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
    if (d->state == State::Insert) {
        cancel();
        return;
    }
    cancel();
    const Record* cur = d->currentRecord();
    if (!cur)
        throw DatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    const Record victim = *cur;
    // The neighbour that becomes current: the following record, or the preceding one at the end.
    std::optional<Record> neighbour;
    if (d->pos + 1 < d->recordCount())
        neighbour = d->rows.recs[d->order[d->pos + 1]];
    else if (d->pos > 0)
        neighbour = d->rows.recs[d->order[d->pos - 1]];
    const int oldPos = d->pos;
    d->commit([&](Rows& rows) {
        const int at = d->locate(rows, victim);
        if (at >= 0)
            rows.erase(static_cast<std::size_t>(at));
    });
    int row = neighbour ? d->rowOfRecord(*neighbour) : -1;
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
    if (d->creating) {
        if (!QFileInfo::exists(d->resolve()))
            return;   // still nothing on disk: the table is as it was
        d->openPath = d->resolve();
        d->creating = false;
    }
    Snapshot s = readSnapshot(d->openPath);
    d->keepable = false;
    if (!(s.data.header.fields == d->stored) || s.data.header.keyFieldCount != d->keyCount)
        throw DatabaseError(QStringLiteral(
            "A PLU tábla szerkezetét közben egy másik program megváltoztatta. Zárja be, majd nyissa meg újra a táblát."));
    Rows rows;
    rows.recs = std::move(s.data.records);
    rows.keys.assign(rows.recs.size(), std::nullopt);
    d->sortByKey(rows);
    d->language = paradox::languageOf(s.data.header);
    const int oldPos = d->pos;
    d->adopt(std::move(rows), s.id);
    int row = cur ? d->rowOfRecord(*cur) : -1;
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
        default:
            probe[0] = keyText;
        }
    }
    // Only the first key field is given: find the first record whose first key field matches.
    const int saved = d->keyCount;
    d->keyCount = 1;
    const int at = d->locate(d->rows, probe);
    d->keyCount = saved;
    if (at < 0)
        return false;
    d->moveTo(d->rowOf[at]);
    d->eof = d->bof = false;
    return true;
}

QString Table::indexName() const { return d->indexName; }

void Table::setIndexName(const QString& name)
{
    if (name == d->indexName)
        return;
    if (d->state == State::Inactive) {
        d->indexName = name;
        return;
    }
    d->checkIndexName(name);
    d->checkBrowseMode();
    const int cur = d->pos >= 0 ? d->order[d->pos] : -1;
    d->indexName = name;
    d->rebuildOrder();
    d->pos = cur >= 0 ? d->rowOf[cur] : -1;
    emit rowsReset();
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

int Table::fieldCount() const { return static_cast<int>(d->fields.size()); }
Field& Table::field(int i) { return *d->fields.at(static_cast<std::size_t>(i)); }

const paradox::Value& Table::value(int row, int fieldIndex) const
{
    if (d->state == State::Inactive || row < 0 || row >= d->recordCount() || fieldIndex < 0
        || fieldIndex >= static_cast<int>(d->binding.size()))
        return nullValue();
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

int Table::currentRow() const { return d->state == State::Inactive ? -1 : d->pos; }

void Table::setCurrentRow(int row)
{
    d->checkActive();
    d->checkBrowseMode();
    if (d->recordCount() == 0)
        return;
    d->moveTo(std::clamp(row, 0, d->recordCount() - 1));
    d->eof = d->bof = false;
}

void Table::upsertMany(const std::vector<paradox::Record>& in, bool replaceAll)
{
    d->checkActive();
    d->checkBrowseMode();
    // Every row is checked and converted before the file is touched.
    std::vector<Record> converted;
    converted.reserve(in.size());
    for (const Record& r : in) {
        Record out(d->stored.size());
        d->convertRow(r, out);
        converted.push_back(std::move(out));
    }
    std::optional<Record> cur;
    if (const Record* c = d->currentRecord())
        cur = *c;
    d->commit([&](Rows& rows) {
        if (d->keyCount == 0) {
            // Without a key every row is a new record, appended in the given order.
            if (replaceAll) {
                Rows fresh;
                fresh.recs = std::move(converted);
                fresh.keys.resize(fresh.recs.size());
                rows.replaceAll(std::move(fresh));
            } else {
                for (Record& r : converted)
                    rows.insert(rows.recs.size(), std::move(r));
            }
            return;
        }
        // Sort once and merge once, so the row order of the file does not matter. Of rows with
        // the same key the last one wins, as if they had been stored one after the other.
        auto less = [this](const Record& a, const Record& b) { return d->compareKey(a, b) < 0; };
        std::stable_sort(converted.begin(), converted.end(), less);
        std::vector<Record> incoming;
        incoming.reserve(converted.size());
        for (Record& r : converted) {
            if (!incoming.empty() && d->compareKey(incoming.back(), r) == 0)
                incoming.back() = std::move(r);
            else
                incoming.push_back(std::move(r));
        }
        Rows merged;
        if (replaceAll) {
            merged.recs = std::move(incoming);
            merged.keys.resize(merged.recs.size());
        } else {
            merged.recs.reserve(rows.recs.size() + incoming.size());
            merged.keys.reserve(rows.recs.size() + incoming.size());
            std::size_t i = 0, j = 0;
            while (i < rows.recs.size() || j < incoming.size()) {
                const int c = i == rows.recs.size() ? 1
                              : j == incoming.size() ? -1
                                                     : d->compareKey(rows.recs[i], incoming[j]);
                if (c < 0) {
                    // Untouched records keep their name-order sort keys.
                    merged.recs.push_back(rows.recs[i]);
                    merged.keys.push_back(rows.keys[i]);
                    ++i;
                } else if (c > 0) {
                    merged.recs.push_back(std::move(incoming[j]));
                    merged.keys.emplace_back();
                    ++j;
                } else {
                    // Stored fields that are not declared keep their values.
                    Record m = rows.recs[i];
                    for (int b : d->binding)
                        m[b] = std::move(incoming[j][b]);
                    merged.recs.push_back(std::move(m));
                    merged.keys.emplace_back();
                    ++i;
                    ++j;
                }
            }
        }
        rows.replaceAll(std::move(merged));
    });
    int row = cur ? d->rowOfRecord(*cur) : -1;
    if (row < 0)
        row = d->recordCount() > 0 ? 0 : -1;
    d->pos = row;
    d->eof = d->recordCount() == 0;
    d->bof = d->pos <= 0;
    d->emitAll();
}

void Table::replaceRecords(const std::vector<std::pair<Record, Record>>& changes,
                           const std::function<void()>& beforeWrite)
{
    d->checkActive();
    d->checkBrowseMode();
    const QString changed = QStringLiteral(
        "A PLU táblát közben egy másik program megváltoztatta, ezért a módosítás elmaradt; a PLU tábla nem változott. "
        "Nézze át újra a változásokat!");
    std::vector<std::pair<Record, Record>> converted;
    converted.reserve(changes.size());
    for (const auto& [before, after] : changes) {
        Record b(d->stored.size()), a(d->stored.size());
        d->convertRow(before, b);
        d->convertRow(after, a);
        if (d->keyCount == 0 || d->compareKey(a, b) != 0)
            throw DatabaseError(QStringLiteral("%1: a rekord kulcsa nem változhat").arg(d->objectName));
        converted.emplace_back(std::move(b), std::move(a));
    }
    std::optional<Record> cur;
    if (const Record* c = d->currentRecord())
        cur = *c;
    DirLock lock(QFileInfo(d->openPath).absolutePath());
    if (d->creating || fileIdOf(d->openPath) != d->fileId) {
        d->catchUpWithDisk();
        int row = cur ? d->rowOfRecord(*cur) : -1;
        d->pos = row >= 0 ? row : (d->recordCount() > 0 ? 0 : -1);
        d->emitAll();
        throw DatabaseError(changed);
    }
    std::vector<int> at;
    at.reserve(converted.size());
    for (const auto& [before, after] : converted) {
        const int i = d->locate(d->rows, before);
        if (i < 0)
            throw DatabaseError(changed);
        for (int b : d->binding) {
            if (!(d->rows.recs[std::size_t(i)][b] == before[b]))
                throw DatabaseError(changed);
        }
        at.push_back(i);
    }
    if (beforeWrite)
        beforeWrite();
    d->commit([&](Rows& rows) {
        for (std::size_t k = 0; k < converted.size(); ++k) {
            // Stored fields that are not declared keep their values.
            Record m = rows.recs[std::size_t(at[k])];
            for (int b : d->binding)
                m[b] = converted[k].second[b];
            rows.replace(std::size_t(at[k]), std::move(m));
        }
    });
    const int row = cur ? d->rowOfRecord(*cur) : -1;
    d->pos = row >= 0 ? row : (d->recordCount() > 0 ? 0 : -1);
    d->eof = d->recordCount() == 0;
    d->bof = d->pos <= 0;
    d->emitAll();
}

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
    d->pending[d->binding[fieldIndex]] = std::move(v);
    d->modified = true;
}

} // namespace store
