#pragma once
// The table object: a Paradox table held in memory in primary-key order, with a cursor over the
// current index order, one pending record buffer, declared fields bound by name at Open, and the
// database engine's behaviour and English error texts. Post and Delete write the whole table
// back through paradox::writeTable under a lock, re-reading the file first when another process
// changed it.
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "store/Field.h"
#include "store/paradox/Paradox.h"

namespace store {

// One entry of the field definitions (the engine's FieldDefs): what Open read from the stored
// file, or what a caller adds before creating a table.
struct FieldDefEntry {
    QString name;
    paradox::FieldType type = paradox::FieldType::Long;
    int size = 0;
    bool required = false;
};

struct IndexDefEntry {
    QString name; // empty for the primary index
    QString field;
    bool primary = false;
    bool unique = false;
    bool caseInsensitive = false;
};

class Table : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };

    explicit Table(const QString& objectName, QObject* parent = nullptr);
    ~Table() override;

    // Declared data fields (the field objects), in order. Bound to stored fields by name at Open.
    Field& declareField(const QString& name, paradox::FieldType type, int size = 0);
    // Field definitions: filled by Open from the stored file (even when binding then fails);
    // addFieldDef refuses a second definition of the same name ("Duplicate field name '%s'").
    std::vector<FieldDefEntry>& fieldDefs();
    void addFieldDef(const QString& name, paradox::FieldType type, int size, bool required);
    std::vector<IndexDefEntry>& indexDefs();
    // The language setting (code page, sort order): read by Open (also when binding then
    // fails), kept by every write, and the one createTable creates with (Windows-1250, "ascii"
    // until a table was read).
    paradox::Language language() const;
    void setLanguage(const paradox::Language& language);

    // Storage settings. The table name may carry ".db" or not; the file is
    // <databaseName or working directory>/<name>.db, matched without regard to letter case.
    void setDatabaseName(const QString& name);
    QString databaseName() const;
    void setTableName(const QString& name);
    QString tableName() const;
    QString filePath() const; // the .DB file the object names (an existing file's real case)

    // Creates the table (replacing a file of that name) from fieldDefs(), or from the declared
    // fields when there are no field definitions, with the primary index on the key fields.
    void createTable();

    // Opens the table createTable would create, empty, without creating the file: the first
    // write creates it with its records, in one durable write (a table another process created
    // meanwhile is read first, as any change of theirs). A close without a write leaves no file.
    void openNew();

    // The operations, with the engine's behaviour.
    void open();
    // What an Open finds in a file's records beyond the records: whether this program laid the
    // file out (its first change then encodes only the records it replaces), and why a write of
    // them would fail (writeProblem()).
    struct Findings {
        bool own = false;
        QString writeProblem;
    };
    // For a thread that reads the file named fileName ahead of an Open: puts the records read
    // in key order, as Open does, and returns what Open would find in them.
    static Findings prepareRead(paradox::TableData& data, const QString& fileName);
    // Hands the table what a caller has just read of the file at path, with that file's identity
    // (and, after prepareRead, what it found): the next Open of the same, unchanged file takes
    // it instead of reading the file again.
    void keepRead(const QString& path, paradox::TableData data, const common::FileId& id,
                  std::optional<Findings> found = std::nullopt);
    // Hands the table the .PX that start-up found indexing its .DB exactly, with that file's
    // identity: while that file is still there, a write that leaves the index unchanged neither
    // reads nor flushes it, as with an index the table wrote itself. The index follows from the
    // .DB alone, and start-up rewrites one that a power cut left missing, torn or stale.
    void keepCheckedIndex(const common::FileId& id, QByteArray bytes);
    void close();
    bool active() const;
    // Why the next write of the table as Open read it would fail (a repeated key, a number that
    // is none), in the engine's words; found at Open, so the window can say so before the user
    // types. Empty when the table can be written.
    QString writeProblem() const;
    State state() const;
    void first();
    void last();
    void next();
    void prior();
    bool eof() const;
    bool bof() const;
    int moveBy(int n);
    int recNo() const; // 1-based position in the current order; 0 when none
    int recordCount() const;
    // How many times this object has read its file: a Refresh that finds the file as it was
    // read reads nothing.
    int fileReads() const;
    void append();
    void edit();
    void post();
    void cancel(); // abandons a pending record
    void del(); // Delete
    void refresh();
    // Makes the records those of the file on disk, under the folder's lock, when another
    // program changed the file since this object read or wrote it; true when the records
    // differ. The cursor stays on its record, and a record being edited or inserted stays
    // pending as it is. For a step that must act on the table as it is on disk (the upload).
    bool catchUpWithDisk();
    bool findKey(const QString& keyText);
    QString indexName() const;
    void setIndexName(const QString& name); // "" = primary index, "nevidx" = name order
    Field& fieldByName(const QString& name); // case-insensitive; "%s: Field '%s' not found"
    Field* findField(const QString& name); // nullptr when absent
    int fieldCount() const; // declared fields
    Field& field(int i);

    // Reading rows of the current order without moving the cursor (for the grid).
    // row is 0-based; fieldIndex indexes the declared fields.
    const paradox::Value& value(int row, int fieldIndex) const;
    // One row's values of several declared fields at once, for writers walking the whole table:
    // out[i] is the value of fieldIndexes[i] (the null value for a row or field that is not there).
    void rowValues(int row, std::span<const int> fieldIndexes, std::span<const paradox::Value*> out) const;
    QString displayText(int row, int fieldIndex) const;
    // Which record a row shows, and the row that shows a record: a record's number holds while
    // the record set is unchanged, so a view keeps its rows on their records across a new order.
    int recordAt(int row) const; // -1 when no such row
    int rowOfRecord(int record) const; // -1 when no such record
    int currentRow() const; // 0-based row of the cursor in the current order, -1 when none
    void setCurrentRow(int row); // moves the cursor (posting a changed pending record first)

    // Bulk write for importers: rows in declared-field order. Adds new keys and replaces records
    // with existing keys (replaceAll: the table becomes exactly the rows). One durable write.
    void upsertMany(const std::vector<paradox::Record>& rows, bool replaceAll);
    // The same, converting the given rows where they are instead of a copy of them.
    void upsertMany(std::vector<paradox::Record>&& rows, bool replaceAll);

    // A record as the caller read it and what it becomes (declared-field order, the same key);
    // the caller keeps both.
    struct RecordChange {
        const paradox::Record* before;
        const paradox::Record* after;
    };
    // Replaces records in place, in one durable write. Refused with a DatabaseError, nothing
    // written, when another process changed the file since this object last read or wrote it
    // (the object then holds the file's records) or a record is no longer as the caller read
    // it. beforeWrite runs under the folder lock after those checks, just before the write
    // (the backup); what it throws stops the change.
    void replaceRecords(std::span<const RecordChange> changes, const std::function<void()>& beforeWrite = {});

signals:
    void rowsReset(); // the record set changed (or a new order with it)
    // The same records are about to be put in another order, and have been (setIndexName).
    void orderAboutToChange();
    void orderChanged();
    void currentRowChanged(int row);
    void stateChanged();

private:
    friend class Field;
    friend struct TableProbe; // tests: what the object believes about its files
    // The value a field reads: the pending record in insert/edit state, else the current record.
    const paradox::Value& fieldValue(int fieldIndex) const;
    // Stores a checked value into the pending record ("Dataset not in edit or insert mode").
    void setFieldValue(int fieldIndex, paradox::Value v);
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace store
