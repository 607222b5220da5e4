#pragma once
// The table object's state, shared by its parts: the dataset operations (Table.cpp) and the
// disk synchronisation (TableDisk.cpp). Private to the store.
#include "common/Errors.h"
#include "store/FileLock.h"
#include "store/Table.h"
#include "store/TableDisk.h"
#include "store/TableRecords.h"
#include "store/TableSchema.h"

#include <QDir>
#include <QFileInfo>

#include <functional>
#include <optional>

namespace store {

using detail::Rows;
using detail::Snapshot;
using paradox::Record;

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
    QByteArray idBytes; // the .DB's contents when fileId was taken; empty: not known
    paradox::KnownIndex knownIndex; // the .PX our last write or start-up left on disk
    paradox::KnownRecords knownRecords; // the .DB our last write left on disk
    // What Open read, kept by a Close that follows no write: an Open of the same, unchanged
    // file takes it instead of reading the file again (start-up opens and closes the table
    // just before the window or a command opens it).
    std::optional<paradox::Header> openedHeader;
    bool keepable = false; // the records are still exactly what Open read
    int reads = 0; // of the file, by Open, Refresh and catching up with another process
    int compares = 0; // of the file's bytes with idBytes, where the identity alone cannot vouch
    std::optional<Snapshot> kept;
    QString keptPath;
    bool creating = false; // opened by openNew, no file yet: the first write creates it
    QString writeProblem; // why a write of the table as opened would fail, found at open
    std::vector<paradox::FieldDef> stored;
    int keyCount = 0;
    paradox::Language language; // of the open table; for createTable, the one to create with
    std::vector<int> binding; // declared field -> stored field
    int nameField = -1; // stored field of the name index
    Rows rows;
    std::vector<int> order; // row -> record
    std::vector<int> rowOf; // record -> row
    int pos = -1; // cursor row, -1 when none
    bool eof = true;
    bool bof = true;

    Record pending;
    bool modified = false;
    std::optional<Record> editOriginal;

    explicit Impl(Table* t, QString name) : q(t), objectName(std::move(name)) {}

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
            throw common::DatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    }

    int recordCount() const { return static_cast<int>(rows.recs.size()); }

    bool isNameIndex(const QString& name) const
    {
        return name.compare(detail::kNameIndex, Qt::CaseInsensitive) == 0;
    }

    void checkIndexName(const QString& name) const
    {
        if (name.isEmpty())
            return;
        if (!isNameIndex(name) || detail::storedFieldNamed(stored, detail::kNameIndexField) < 0)
            throw common::DatabaseError(QStringLiteral("Index '%1' not found").arg(name));
    }

    void rebuildOrder()
    {
        detail::nameOrder(rows, indexName.isEmpty() ? -1 : nameField, order);
        const int n = recordCount();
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
        const int i = detail::locate(rows, probe, keyCount);
        return i < 0 ? -1 : rowOf[i];
    }

    void adopt(Rows fresh, const FileId& id, QByteArray bytes)
    {
        knownRecords = {}; // records read anew: the bytes on disk are not ours to know
        rows = std::move(fresh);
        fileId = id;
        idBytes = std::move(bytes);
        rebuildOrder();
    }

    // Makes the records those on disk now: they are ours unless another process replaced the
    // file since we read it; true when they were read anew. Call with the directory lock held.
    bool catchUpWithDisk();

    // The read-modify-write of every change: lock, re-read when another process changed the
    // file (unless the caller has caught up under the lock it holds), apply the change by key to
    // those records in place, write durably. On failure the change is undone, so the table keeps
    // what it had (the fresh records when they were read), and the error goes to the caller.
    void commit(const std::function<void(Rows&)>& apply, bool caughtUp = false);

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
};

} // namespace store
