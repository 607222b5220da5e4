#pragma once
// CSV text as spreadsheets write it (RFC 4180): a separator of ';', ',' or TAB, fields in double
// quotes may hold separators, quotes (doubled) and line ends; rows end in CRLF, LF or CR.
#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace plucsv {

struct DecodedText {
    QString text;
    QString error; // why the bytes are not text (Hungarian); empty when they are
    int errorLine = 0; // the line the error names, from 1; 0 for the whole file
};

// Bytes of a text file to text, the encoding decided once for the whole file by evidence: a
// byte-order mark (UTF-8, UTF-16 LE or BE), else UTF-8 when every byte is, else Windows-1250.
// A file that is none of these whole (UTF-8 with a stray byte, a byte Windows-1250 has no
// character for) is refused at its first bad byte, never read half right.
DecodedText decodeText(const QByteArray& bytes);

// Cells kept per row: a row with more is refused anyway, and a hostile line of separators
// must not become millions of strings.
inline constexpr int kMaxCells = 256;

struct CsvRow {
    int line = 0; // physical line where the row starts, from 1
    QStringList cells;
    QString error; // a quoting fault of the row (Hungarian), empty when the row is sound
};

// Splits the text row by row, giving each row to `take` as soon as it is read; `take` returns
// false to stop (the rest of the text is not read). The row's storage is used again for the
// next one: `take` copies or moves out what it keeps. Rules and `borrow` as in parseCsv.
void forEachCsvRow(const QString& text, QChar separator, bool borrow, const std::function<bool(CsvRow&)>& take);

// Splits the text into rows. Rows with no characters, or only separators, are left out.
// With maxRows >= 0 the split stops after that many rows (the rest of the text is not read).
// borrow: a cell that needs no unquoting refers to the text instead of copying it, so the caller
// keeps the text alive and unchanged while the rows live, and copies the cells it keeps longer.
std::vector<CsvRow> parseCsv(const QString& text, QChar separator, int maxRows = -1, bool borrow = false);

// Quotes a cell when it holds the separator, a quote or a line end.
QString csvCell(const QString& text, QChar separator);

} // namespace plucsv
