#pragma once
// The article file ARTICLE.TXT: three header lines and one tab-separated line per PLU record,
// Windows-1250, CRLF, in the table's current order.
#include <QByteArray>
#include <QString>

#include <optional>

namespace store {
class Table;
} // namespace store

namespace upload {

inline constexpr const char* kArticleFileName = "ARTICLE.TXT";

// One record's values. Integer fields are written as their text (decimal digits, a minus sign
// when negative, empty when null); the name, the barcode and the price are the table's texts.
struct ArticleFields {
    std::optional<qint32> pluSz;
    QString nev;
    std::optional<qint32> afa;
    std::optional<qint32> gyujto;
    QString ean;
    QString ar;
    std::optional<qint32> pd;
};

// One record line without its line end, in Windows-1250. Widths count 8-bit characters (every
// character Windows-1250 holds is one byte); nothing is cut. Throws common::EncodingError for a
// character outside Windows-1250, and for a name or barcode holding a control character (below
// 32, or 127), naming the PLU.
QByteArray articleLine(const ArticleFields& fields);

// The header lines, line ends included.
QByteArray articleHeader();

// Writes ARTICLE.TXT from the table (open, browse state) with First/Eof/Next; the cursor ends at
// Eof on the last record, the index is unchanged. Errors (IoError of the failed step, table
// errors, the EncodingError of a record that cannot be written, a control character named by
// its PLU) pass to the caller, who then does not call the library; the file is closed on every
// path.
void writeArticleFile(store::Table& table);

} // namespace upload
