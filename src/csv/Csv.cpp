#include "Csv.h"

#include "common/Ansi.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace plucsv {

namespace {

// Bytes that Windows-1250 has no character for.
bool undefinedIn1250(unsigned char b)
{
    return b == 0x81 || b == 0x83 || b == 0x88 || b == 0x90 || b == 0x98;
}

// The length of the valid UTF-8 sequence at p (1 for ASCII), 0 when none starts there.
int utf8SequenceAt(const unsigned char* p, qsizetype left)
{
    const unsigned char b = p[0];
    if (b < 0x80)
        return 1;
    int len = 0;
    unsigned char lo = 0x80, hi = 0xBF; // the second byte's range
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        if (b == 0xE0)
            lo = 0xA0;
        if (b == 0xED)
            hi = 0x9F; // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        if (b == 0xF0)
            lo = 0x90;
        if (b == 0xF4)
            hi = 0x8F;
    } else {
        return 0;
    }
    if (left < len || p[1] < lo || p[1] > hi)
        return 0;
    for (int k = 2; k < len; ++k)
        if (p[k] < 0x80 || p[k] > 0xBF)
            return 0;
    return len;
}

// Line (from 1) and byte within it (from 1) of a byte offset; a line ends at CR, LF or CRLF.
std::pair<int, qsizetype> lineAndColumn(QByteArrayView bytes, qsizetype at)
{
    int line = 1;
    qsizetype start = 0;
    for (qsizetype i = 0; i < at; ++i) {
        if (bytes[i] == '\r' || bytes[i] == '\n') {
            if (bytes[i] == '\r' && i + 1 < at && bytes[i + 1] == '\n')
                ++i;
            ++line;
            start = i + 1;
        }
    }
    return {line, at - start + 1};
}

DecodedText refusedAt(QByteArrayView bytes, qsizetype at)
{
    const auto [line, column] = lineAndColumn(bytes, at);
    DecodedText d;
    d.errorLine = line;
    d.error =
        QStringLiteral("a sor nem UTF-8 és nem Windows-1250 szöveg (a sor %1. bájtja: 0x%2); mentse el a "
                       "fájlt UTF-8 kódolással, majd próbálja újra")
            .arg(column)
            .arg(
                QString::number(static_cast<unsigned char>(bytes[at]), 16).toUpper().rightJustified(2, u'0'));
    return d;
}

DecodedText utf16(QByteArrayView body, bool littleEndian)
{
    DecodedText d;
    if (body.size() % 2 != 0) {
        d.errorLine = 0;
        d.error = QStringLiteral(
            "a fájl UTF-16 jelöléssel kezdődik, de páratlan számú bájtból áll: csonka vagy nem szöveg");
        return d;
    }
    d.text.resize(body.size() / 2);
    char16_t* out = reinterpret_cast<char16_t*>(d.text.data());
    for (qsizetype i = 0; i < d.text.size(); ++i) {
        const auto a = static_cast<unsigned char>(body[2 * i]),
                   b = static_cast<unsigned char>(body[2 * i + 1]);
        out[i] = littleEndian ? char16_t(a | b << 8) : char16_t(a << 8 | b);
    }
    // A lone surrogate is not text.
    int line = 1;
    for (qsizetype i = 0; i < d.text.size(); ++i) {
        const QChar c = d.text[i];
        if (c == u'\n' || (c == u'\r' && !(i + 1 < d.text.size() && d.text[i + 1] == u'\n')))
            ++line;
        if (c.isHighSurrogate() && i + 1 < d.text.size() && d.text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate()) {
            DecodedText bad;
            bad.errorLine = line;
            bad.error =
                QStringLiteral("a sor nem érvényes UTF-16 szöveg (párosítatlan helyettesítő kód: U+%1)")
                    .arg(QString::number(c.unicode(), 16).toUpper());
            return bad;
        }
    }
    return d;
}

} // namespace

DecodedText decodeText(const QByteArray& bytes)
{
    const QByteArrayView all(bytes);
    if (all.startsWith("\xFF\xFE"))
        return utf16(all.sliced(2), true);
    if (all.startsWith("\xFE\xFF"))
        return utf16(all.sliced(2), false);
    const bool bom = all.startsWith("\xEF\xBB\xBF");
    const QByteArrayView view = bom ? all.sliced(3) : all;
    const auto* p = reinterpret_cast<const unsigned char*>(view.data());
    const qsizetype n = view.size();

    // UTF-8 when it is valid throughout; a file with both sound multi-byte sequences and bytes
    // that are none is UTF-8 with a fault, never Windows-1250 (that reading turns every accented
    // letter into two wrong ones).
    qsizetype firstBad = -1;
    bool multiByte = false;
    for (qsizetype i = 0; i < n;) {
        // Eight plain ASCII bytes at once: most of a PLU list is digits and separators.
        if (n - i >= 8) {
            std::uint64_t w;
            std::memcpy(&w, p + i, sizeof w);
            if ((w & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const int len = utf8SequenceAt(p + i, n - i);
        if (len == 0) {
            if (firstBad < 0)
                firstBad = i;
            ++i;
            continue;
        }
        multiByte = multiByte || len > 1;
        i += len;
    }
    DecodedText d;
    if (firstBad < 0) {
        d.text = QString::fromUtf8(view);
        return d;
    }
    if (bom || multiByte)
        return refusedAt(view, firstBad);
    for (qsizetype i = 0; i < n; ++i)
        if (undefinedIn1250(p[i]))
            return refusedAt(view, i);
    // Not QStringDecoder: Qt without ICU (the Windows build) has no Windows-1250.
    d.text = common::fromAnsi(view);
    return d;
}

void forEachCsvRow(const QString& text, QChar sep, bool borrow, const std::function<bool(CsvRow&)>& take)
{
    const qsizetype n = text.size();
    const QChar* const t = text.constData(); // read through one pointer: the split's inner loop
    qsizetype i = 0;
    int line = 1;

    // Consumes one line end at i (CRLF, LF or CR); true when there was one.
    auto lineEnd = [&]() {
        if (i >= n)
            return false;
        if (t[i] == u'\r') {
            ++i;
            if (i < n && t[i] == u'\n')
                ++i;
        } else if (t[i] == u'\n') {
            ++i;
        } else {
            return false;
        }
        ++line;
        return true;
    };

    // The characters that end an unquoted cell, as bits, when the separator has one: one test
    // a character instead of three.
    const std::uint64_t stops = sep.unicode() < 64
        ? (std::uint64_t(1) << sep.unicode()) | (std::uint64_t(1) << '\r') | (std::uint64_t(1) << '\n')
        : 0;
    CsvRow row;
    qsizetype cellsBefore = 0; // rows mostly have as many cells as the one before
    while (i < n) {
        row.line = line;
        row.cells.clear(); // keeps its room unless `take` moved the cells out
        row.cells.reserve(cellsBefore);
        row.error.clear();
        bool rowDone = false;
        while (!rowDone) {
            QString cell;
            const qsizetype from = i;
            const bool quoted = i < n && t[i] == u'"';
            if (quoted) {
                ++i;
                bool closed = false;
                while (i < n) {
                    const QChar c = t[i];
                    if (c == u'"') {
                        if (i + 1 < n && t[i + 1] == u'"') {
                            cell += u'"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        closed = true;
                        break;
                    }
                    if (c == u'\r' || c == u'\n') {
                        // A line end inside quotes belongs to the cell; lines are still counted.
                        const qsizetype at = i;
                        lineEnd();
                        cell += text.mid(at, i - at);
                        continue;
                    }
                    cell += c;
                    ++i;
                }
                if (!closed && row.error.isEmpty())
                    row.error = QStringLiteral("lezáratlan idézőjel (a fájl végéig tart)");
                // After the closing quote only a separator or the row's end may follow.
                if (closed && i < n && t[i] != sep && t[i] != u'\r' && t[i] != u'\n') {
                    if (row.error.isEmpty())
                        row.error = QStringLiteral("a záró idézőjel után nem mezőhatároló következik");
                    while (i < n && t[i] != sep && t[i] != u'\r' && t[i] != u'\n')
                        cell += t[i++];
                }
            } else if (stops != 0) {
                while (i < n && !(t[i].unicode() < 64 && (stops >> t[i].unicode() & 1)))
                    ++i;
            } else {
                while (i < n && t[i] != sep && t[i] != u'\r' && t[i] != u'\n')
                    ++i;
            }
            if (row.cells.size() < kMaxCells)
                row.cells.emplaceBack(quoted   ? std::move(cell)
                                          : borrow ? QString::fromRawData(t + from, i - from)
                                                   : text.mid(from, i - from));
            else if (row.error.isEmpty())
                row.error = QStringLiteral("több mint %1 mező van a sorban").arg(kMaxCells);
            if (i < n && t[i] == sep) {
                ++i;
                continue;
            }
            lineEnd();
            rowDone = true;
        }
        cellsBefore = row.cells.size();
        bool blank = row.error.isEmpty();
        for (const QString& c : row.cells)
            blank = blank && c.isEmpty();
        if (!blank && !take(row))
            return;
    }
}

std::vector<CsvRow> parseCsv(const QString& text, QChar sep, int maxRows, bool borrow)
{
    std::vector<CsvRow> rows;
    if (maxRows == 0)
        return rows;
    // Room for every row a bounded split can give: the rows are never moved as they come, and
    // room not reached is never touched.
    if (maxRows > 0)
        rows.reserve(size_t(maxRows));
    forEachCsvRow(text, sep, borrow, [&rows, maxRows](CsvRow& row) {
        rows.push_back(std::move(row));
        return maxRows < 0 || qsizetype(rows.size()) < maxRows;
    });
    return rows;
}

QString csvCell(const QString& text, QChar sep)
{
    if (!text.contains(sep) && !text.contains(u'"') && !text.contains(u'\r') && !text.contains(u'\n'))
        return text;
    QString quoted = text;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

} // namespace plucsv
