#include "upload/ArticleFile.h"

#include "common/Ansi.h"
#include "common/Decimal.h"
#include "common/Errors.h"
#include "common/PluRules.h"
#include "common/TextFile.h"
#include "store/Table.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

namespace upload {

namespace {

// One column's text: the table's text, or plain ASCII (a number spelt without the locale).
struct Piece {
    QStringView text;
    QLatin1StringView ascii;
    bool isAscii = false;
    Piece(QStringView t) : text(t) {}
    Piece(const QString& t) : text(t) {}
    Piece(QLatin1StringView a) : ascii(a), isAscii(true) {}
    qsizetype size() const { return isAscii ? ascii.size() : text.size(); }
    bool isEmpty() const { return size() == 0; }
    QString toString() const { return isAscii ? QString(ascii) : text.toString(); }
};

// One record's texts in column order, as the table's fields give them.
struct LineTexts {
    Piece pluSz, nev, afa, gyujto, ean, ar, pd;
};

// Room for the line and its line end: every character Windows-1250 holds is one byte.
qsizetype maxLineSize(const LineTexts& t)
{
    return 64 + t.pluSz.size() + t.nev.size() + t.afa.size() + t.gyujto.size() + t.ean.size() + t.ar.size()
        + t.pd.size();
}

// Throws the EncodingError naming a character that Windows-1250 cannot hold.
char* put(char* p, const Piece& piece)
{
    if (piece.isAscii)
        return std::copy(piece.ascii.begin(), piece.ascii.end(), p);
    return p + common::encodeAnsiInto(piece.text, p);
}

char* fill(char* p, qsizetype length, qsizetype width, char c)
{
    return length < width ? std::fill_n(p, width - length, c) : p;
}

// Moves the text [from, end) right so that it ends width characters after from, filling the
// front with c; a longer text stays as it is. Returns the new end.
char* fillFront(char* from, char* end, qsizetype width, char c)
{
    const qsizetype length = end - from;
    if (length >= width)
        return end;
    std::memmove(from + (width - length), from, size_t(length));
    std::fill_n(from, width - length, c);
    return from + width;
}

// The article line's layout, the one place it is written: "$", the PLU number filled with zeros
// to 5 (a minus sign stays inside the fill), the name filled with spaces to 18, VAT, department,
// the barcode (13 zeros for none), the price, a 0 and the decimal places, separated by tabs;
// nothing is cut. put(p, column) writes a column's text (columns in the table's field order:
// PluSz, nev, afa, gyujto, EAN, ar, pd) and returns its end, or nullptr to give up the line.
// Returns the line's end without a line end, or nullptr.
template <typename Put>
char* formatLine(char* p, Put&& put)
{
    *p++ = '$';
    char* const plu = p;
    if (!(p = put(p, 0)))
        return nullptr;
    p = fillFront(plu, p, 5, '0');
    *p++ = '\t';
    char* const name = p;
    if (!(p = put(p, 1)))
        return nullptr;
    p = fill(p, p - name, plu::kMaxTypedName, ' ');
    *p++ = '\t';
    if (!(p = put(p, 2)))
        return nullptr;
    *p++ = '\t';
    if (!(p = put(p, 3)))
        return nullptr;
    *p++ = '\t';
    char* const ean = p;
    if (!(p = put(p, 4)))
        return nullptr;
    if (p == ean)
        p = std::fill_n(p, plu::kBarcodeDigits, '0');
    *p++ = '\t';
    if (!(p = put(p, 5)))
        return nullptr;
    *p++ = '\t';
    *p++ = '0';
    *p++ = '\t';
    return put(p, 6);
}

// The line of one record's texts (maxLineSize bytes of room at p); throws the EncodingError of a
// character Windows-1250 cannot hold.
char* textLine(char* p, const LineTexts& t)
{
    const Piece* const columns[] = {&t.pluSz, &t.nev, &t.afa, &t.gyujto, &t.ean, &t.ar, &t.pd};
    return formatLine(p, [&](char* at, int column) { return put(at, *columns[column]); });
}

// A control character in a name or barcode would break the line's columns (TAB, line ends) or
// end the text early (NUL, character 26): the upload stops before the library is called.
void checkNoControlCharacters(const LineTexts& t)
{
    for (const auto& [piece, what] : {std::pair{&t.nev, "neve"}, std::pair{&t.ean, "vonalkódja"}}) {
        if (piece->isAscii)
            continue; // digits
        if (const QString c = common::controlCharacterIn(piece->text); !c.isEmpty())
            throw common::EncodingError(QStringLiteral("A(z) %1 számú PLU %2 vezérlőkaraktert tartalmaz "
                                                       "(%3). Javítsa ki, a feltöltés nem indult el.")
                                            .arg(t.pluSz.toString(), QString::fromUtf8(what), c));
    }
}

// The common record in one pass, without the table's texts: every number whole (or null), the
// name and barcode printable Windows-1250 (or null). Anything else returns nullptr and the record
// takes the general path above, which gives the same bytes and every refusal.
constexpr qsizetype kFastRoom = 160; // the line without its name and barcode, line end included

enum class Whole { Null, Number, Other };

// An integer, or an amount the table spells as plain digits (whole, below 10^15).
Whole wholeOf(const paradox::Value& v, qint64& out)
{
    if (v.index() == 0)
        return Whole::Null;
    if (const auto* i = std::get_if<qint32>(&v)) {
        out = *i;
        return Whole::Number;
    }
    if (const auto* d = std::get_if<double>(&v); d && *d == std::trunc(*d) && std::fabs(*d) < 1e15) {
        out = qint64(*d); // -0 gives "0", as the table spells it
        return Whole::Number;
    }
    return Whole::Other;
}

// A whole number as the table spells it (null: nothing); nullptr for any other value.
char* putWhole(char* p, const paradox::Value& v)
{
    qint64 x = 0;
    switch (wholeOf(v, x)) {
    case Whole::Null: return p;
    case Whole::Number: return common::putDecimal(p, x);
    default: return nullptr;
    }
}

// Text without control characters in Windows-1250 (null: nothing); nullptr for any other value or
// text, so that the general path gives the refusal.
char* putPrintable(char* p, const paradox::Value& v)
{
    if (v.index() == 0)
        return p;
    const QString* s = std::get_if<QString>(&v);
    if (!s)
        return nullptr;
    const qsizetype n = common::encodePrintableAnsiInto(*s, p);
    return n < 0 ? nullptr : p + n;
}

// The line and its line end at p (room: kFastRoom and the name's and barcode's lengths), or
// nullptr. Values in column order.
char* fastLine(char* p, const std::array<const paradox::Value*, 7>& v)
{
    p = formatLine(p, [&](char* at, int column) {
        const paradox::Value& value = *v[size_t(column)];
        return column == 1 || column == 4 ? putPrintable(at, value) : putWhole(at, value);
    });
    if (!p)
        return nullptr;
    *p++ = '\r';
    *p++ = '\n';
    return p;
}

qsizetype textSize(const paradox::Value& v)
{
    const QString* s = std::get_if<QString>(&v);
    return s ? s->size() : 0;
}

QString integerText(const std::optional<qint32>& value)
{
    return value ? QString::number(*value) : QString();
}

} // namespace

QByteArray articleHeader()
{
    return QByteArrayLiteral("#1\r\n#\r\n#\r\n");
}

QByteArray articleLine(const ArticleFields& fields)
{
    const QString plu = integerText(fields.pluSz);
    const QString afa = integerText(fields.afa);
    const QString gyujto = integerText(fields.gyujto);
    const QString pd = integerText(fields.pd);
    const LineTexts texts{plu, fields.nev, afa, gyujto, fields.ean, fields.ar, pd};
    checkNoControlCharacters(texts);
    QByteArray line(maxLineSize(texts), Qt::Uninitialized);
    const char* end = textLine(line.data(), texts);
    line.truncate(end - line.constData());
    return line;
}

void writeArticleFile(store::Table& table)
{
    common::TextFile file = common::TextFile::openReplace(QString::fromLatin1(kArticleFileName));
    // On an exception the file's destructor drops the new contents: the old file stays.
    file.writeBytes(articleHeader());
    const store::Field* fields[7];
    std::array<int, 7> index{};
    int n = 0;
    for (const char* name : {"PluSz", "nev", "afa", "gyujto", "EAN", "ar", "pd"}) {
        fields[n] = &table.fieldByName(QString::fromLatin1(name));
        index[size_t(n)] = fields[n]->index();
        ++n;
    }
    // Lines are formed straight into a block, which goes to the file whenever the next line
    // might not fit. Each row's values are read at once; text values are used in place, whole
    // numbers spelt on the stack, other values into one reused string per field.
    QByteArray block(64 * 1024, Qt::Uninitialized);
    qsizetype used = 0;
    const auto flush = [&] {
        file.writeBytes(QByteArrayView(block.constData(), used));
        used = 0;
    };
    std::array<QString, 7> scratch;
    std::array<std::array<char, store::Field::kPlainNumberRoom>, 7> digits;
    std::array<const paradox::Value*, 7> values{};
    const auto text = [&](int i) -> Piece {
        const paradox::Value& v = *values[size_t(i)];
        const int n = fields[i]->plainNumberText(v, digits[size_t(i)].data());
        if (n >= 0)
            return QLatin1StringView(digits[size_t(i)].data(), n);
        return fields[i]->textView(v, scratch[size_t(i)]);
    };
    // The cursor ends where the walk with First and Next left it: past the last record, or on
    // the record that stopped the file.
    table.first();
    const int rows = table.recordCount();
    int row = 0;
    try {
        for (; row < rows; ++row) {
            table.rowValues(row, index, values);
            const qsizetype fastNeed = kFastRoom + textSize(*values[1]) + textSize(*values[4]);
            if (block.size() - used < fastNeed) {
                flush();
                if (block.size() < fastNeed)
                    block.resize(fastNeed);
            }
            if (char* end = fastLine(block.data() + used, values)) {
                used = end - block.constData();
                continue;
            }
            const LineTexts line{text(0), text(1), text(2), text(3), text(4), text(5), text(6)};
            checkNoControlCharacters(line);
            const qsizetype need = maxLineSize(line);
            if (block.size() - used < need) {
                flush();
                if (block.size() < need)
                    block.resize(need);
            }
            char* end = textLine(block.data() + used, line);
            *end++ = '\r';
            *end++ = '\n';
            used = end - block.constData();
        }
    } catch (...) {
        // The cursor is left on the record that stopped the file; the file's destructor drops
        // the new contents, so the previous ARTICLE.TXT stays whole. The caller gets the error.
        try {
            if (row < rows)
                table.setCurrentRow(row);
        } catch (...) {
        }
        throw;
    }
    if (rows > 0) {
        table.last();
        table.next();
    }
    flush();
    file.close();
}

} // namespace upload
