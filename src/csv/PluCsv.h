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
#include "common/PluRules.h"
#include "store/paradox/Paradox.h"

namespace plucsv {

// Columns in the order of the table's fields: PluSz, nev, afa, gyujto, EAN, ar, pd.
enum Column { ColPluSz, ColNev, ColAfa, ColGyujto, ColEan, ColAr, ColPd, ColumnCount };

// The grid's titles and the column order the grid (and export) uses.
const std::array<QString, ColumnCount>& columnTitles();
const std::array<Column, ColumnCount>& gridOrder();

// The register holds at most this many PLUs, so no sound file has more rows.
inline constexpr int kMaxRows = plu::kMaxNumber;
// A generous bound for kMaxRows rows (over 500 bytes a row, where a full row takes under 100):
// a larger file is refused before it is read.
inline constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;
// The error list names at most this many rows, then counts the rest.
inline constexpr int kMaxErrorLines = 100;

struct PluRow {
    int line = 0;
    qint32 pluSz = 0;
    QString nev;
    qint32 afa = 0;
    qint32 gyujto = 0;
    QString ean; // empty or 13 digits
    qint32 ar = 0;
    qint32 pd = 0;
};

struct RowError {
    int line = 0; // 0 for a fault of the whole file
    QString reason;
};

struct ImportData {
    QChar separator;
    std::vector<PluRow> rows;
    std::vector<RowError> errors; // any error: nothing may be imported
};

// Reads a whole CSV file's bytes: encoding, separator (from the header), header, every row.
// More than kMaxFileBytes bytes or kMaxRows rows is one error of the whole file.
ImportData readPluCsv(const QByteArray& bytes);

// Reads a file a shop owner brings: an .xlsx or .ods spreadsheet's first sheet (known by its
// content, not its name), else CSV as readPluCsv does.
ImportData readPluFile(const QByteArray& bytes);

// The rows of a sheet (CSV or a spreadsheet's first sheet): the first row is the header, the
// others are checked row by row. More than kMaxRows rows is one error of the whole file.
ImportData checkSheet(const std::vector<CsvRow>& rows);

// A cell that a spreadsheet would evaluate (beginning with = + - @ TAB or CR, after any
// apostrophes) gets a leading apostrophe in the export; import takes it back, so the two are
// exact inverses.
QString guardFormula(const QString& cell);
QString unguardFormula(const QString& cell);

// The whole-file error for a file over kMaxFileBytes (Hungarian).
QString tooLargeReason(qint64 size);

// Checks one row's cells (indexed by Column; missing cells empty). Reasons are Hungarian.
PluRow checkRow(const std::array<QString, ColumnCount>& cells, int line, QStringList& reasons);

// A checked row as a table record (declared-field order).
paradox::Record toRecord(const PluRow& row);
// The same into a record of ColumnCount values, for a caller that reuses one.
void assignRecord(const PluRow& row, paradox::Record& rec);

// The export form: UTF-8 with byte-order mark, ';', the grid's titles and order, CRLF, cells
// guarded against formulas.
// Each record's cells are given in Column order, as texts.
QByteArray exportCsv(const std::vector<std::array<QString, ColumnCount>>& records);

// "12. sor: ok1; ok2" lines for the errors; after kMaxErrorLines lines one more line counts the
// rest ("… és további N hibás sor").
QString errorReport(const std::vector<RowError>& errors);

// common::controlCharacterIn, for the rows' checks.
QString controlCharacterIn(const QString& text);

} // namespace plucsv
