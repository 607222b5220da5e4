#pragma once
// CSV text as spreadsheets write it (RFC 4180): a separator of ';', ',' or TAB, fields in double
// quotes may hold separators, quotes (doubled) and line ends; rows end in CRLF, LF or CR.
#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>

#include <vector>

namespace plucsv {

// Bytes of a text file to text: a UTF-8 byte-order mark is dropped; valid UTF-8 is read as
// UTF-8, anything else as Windows-1250.
QString decodeText(const QByteArray& bytes);

// Cells kept per row: a row with more is refused anyway, and a hostile line of separators
// must not become millions of strings.
inline constexpr int kMaxCells = 256;

struct CsvRow {
    int line = 0;          // physical line where the row starts, from 1
    QStringList cells;
    QString error;         // a quoting fault of the row (Hungarian), empty when the row is sound
};

// Splits the text into rows. Rows with no characters, or only separators, are left out.
// With maxRows >= 0 the split stops after that many rows (the rest of the text is not read).
std::vector<CsvRow> parseCsv(const QString& text, QChar separator, int maxRows = -1);

// Quotes a cell when it holds the separator, a quote or a line end.
QString csvCell(const QString& text, QChar separator);

} // namespace plucsv
