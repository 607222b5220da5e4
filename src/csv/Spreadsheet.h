#pragma once
// The first sheet of an .xlsx (Excel) or .ods (LibreOffice) file as rows of cell texts, the
// same rows the CSV parser gives, so that one set of header and value rules checks both.
// Numbers are written as the sheet stores them (a whole number without a fraction or an
// exponent), text cells as they are. Bounded like the CSV reader: at most kMaxRows + 2 rows are
// kept (enough to tell a list too long) and kMaxCells cells a row; repeated empty cells and
// rows (a sheet's formatting to its last row) are never spelt out.
#include "Csv.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace plucsv {

enum class FileKind { Text, Spreadsheet, OldExcel };

// What the bytes are, by their first bytes: a ZIP archive (.xlsx, .ods), the older binary
// Excel format (or an encrypted Office file, which has the same container), or text.
FileKind fileKindOf(const QByteArray& bytes);

struct SheetRows {
    std::vector<CsvRow> rows; // line = the sheet's row number, from 1
    QString error; // why the file cannot be read (Hungarian); empty when it can
};

SheetRows readFirstSheet(const QByteArray& bytes);

} // namespace plucsv
