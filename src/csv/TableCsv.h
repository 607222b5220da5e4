#pragma once
// CSV import into and export from the open PLU table: one implementation for plutool and the
// window, so both follow the same all-or-nothing rules and print the same texts.
#include "PluCsv.h"

#include <QString>

namespace store {
class Table;
} // namespace store

namespace plucsv {

struct ImportOutcome {
    bool ok = false;
    QString message; // the summary on success, what went wrong otherwise (Hungarian, one line)
    QString details; // the bad rows, one line each; empty unless rows were refused
    int rows = 0, added = 0, changed = 0, unchanged = 0, removed = 0;
    bool written = false; // false when the file matched the table and nothing was written
};

// A checked file compared with the table, before anything is written: what each way of loading
// it would do.
struct ImportPlan {
    bool ok = false;
    QString message; // when not ok: what is wrong with the file (Hungarian)
    QString details; // the bad rows, one line each
    std::vector<PluRow> rows;
    int added = 0, changed = 0, unchanged = 0;
    int removedByReplace = 0; // records of the table that are not in the file

    int rowCount() const { return int(rows.size()); }
    bool changesTable(bool replace) const { return added + changed > 0 || (replace && removedByReplace > 0); }
};

// Reads and checks the file and compares its rows with the open table. Writes nothing.
ImportPlan planImport(store::Table& table, const QString& path);

// Applies a checked file in one write: new PLUs added, changed ones rewritten, and with
// `replace` every PLU missing from the file removed. Compares with the table again first and
// writes nothing when no record would change. A write the file system refuses is a message
// naming the table and what to do; table errors are thrown.
ImportOutcome applyImport(store::Table& table, const ImportPlan& plan, const QString& path, bool replace);

// planImport, then applyImport when the file is sound. A file with any bad row changes nothing.
ImportOutcome importCsvFile(store::Table& table, const QString& path, bool replace);

struct ExportOutcome {
    bool ok = false;
    QString message;
    int count = 0;
};

// Writes every record, in primary-key order, in the form import reads back unchanged.
ExportOutcome exportCsvFile(store::Table& table, const QString& path);

// The table's field index for each Column.
std::array<int, ColumnCount> columnFields(store::Table& table);

} // namespace plucsv
