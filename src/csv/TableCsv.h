#pragma once
// CSV import into and export from the open PLU table: one implementation for plutool and the
// window, so both follow the same all-or-nothing rules and print the same texts.
#include "PluCsv.h"

#include <QString>

namespace store { class Table; }

namespace plucsv {

struct ImportOutcome {
    bool ok = false;
    QString message;   // the summary on success, what went wrong otherwise (Hungarian, one line)
    QString details;   // the bad rows, one line each; empty unless rows were refused
    int rows = 0, added = 0, changed = 0, removed = 0;
};

// Reads the file and applies it to the open table in one write: new PLUs added, existing ones
// changed, and with `replace` every PLU missing from the file removed. A file with any bad row
// changes nothing. Table and file-system errors of the write itself are thrown.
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
