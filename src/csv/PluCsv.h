#pragma once
// PLU lists as CSV: the columns by field name or grid title, the editor's rules for every row,
// and the export form that import reads back unchanged.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

#include "Csv.h"
#include "store/paradox/Paradox.h"

namespace plucsv {

// Columns in the order of the table's fields: PluSz, nev, afa, gyujto, EAN, ar, pd.
enum Column { ColPluSz, ColNev, ColAfa, ColGyujto, ColEan, ColAr, ColPd, ColumnCount };

// The grid's titles and the column order the grid (and export) uses.
const std::array<QString, ColumnCount>& columnTitles();
const std::array<Column, ColumnCount>& gridOrder();

struct PluRow {
    int line = 0;
    qint32 pluSz = 0;
    QString nev;
    qint32 afa = 0;
    qint32 gyujto = 0;
    QString ean;          // empty or 13 digits
    qint32 ar = 0;
    qint32 pd = 0;
};

struct RowError {
    int line = 0;         // 0 for a fault of the whole file
    QString reason;
};

struct ImportData {
    QChar separator;
    std::vector<PluRow> rows;
    std::vector<RowError> errors;   // any error: nothing may be imported
};

// Reads a whole CSV file's bytes: encoding, separator (from the header), header, every row.
ImportData readPluCsv(const QByteArray& bytes);

// Checks one row's cells (indexed by Column; missing cells empty). Reasons are Hungarian.
PluRow checkRow(const std::array<QString, ColumnCount>& cells, int line, QStringList& reasons);

// A checked row as a table record (declared-field order).
paradox::Record toRecord(const PluRow& row);

// The export form: UTF-8 with byte-order mark, ';', the grid's titles and order, CRLF.
// Each record's cells are given in Column order, as texts.
QByteArray exportCsv(const std::vector<std::array<QString, ColumnCount>>& records);

// "12. sor: ok1; ok2" lines for the errors.
QString errorReport(const std::vector<RowError>& errors);

} // namespace plucsv
