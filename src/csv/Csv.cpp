#include "Csv.h"

#include "common/Ansi.h"

#include <QStringDecoder>

namespace plucsv {

QString decodeText(const QByteArray& bytes)
{
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(view);
    if (!utf8.hasError())
        return text;
    // Not QStringDecoder: Qt without ICU (the Windows build) has no Windows-1250.
    return common::fromAnsi(view);
}

std::vector<CsvRow> parseCsv(const QString& text, QChar sep, int maxRows)
{
    std::vector<CsvRow> rows;
    const qsizetype n = text.size();
    qsizetype i = 0;
    int line = 1;

    // Consumes one line end at i (CRLF, LF or CR); true when there was one.
    auto lineEnd = [&]() {
        if (i >= n)
            return false;
        if (text[i] == u'\r') {
            ++i;
            if (i < n && text[i] == u'\n')
                ++i;
        } else if (text[i] == u'\n') {
            ++i;
        } else {
            return false;
        }
        ++line;
        return true;
    };

    while (i < n && (maxRows < 0 || qsizetype(rows.size()) < maxRows)) {
        CsvRow row;
        row.line = line;
        bool rowDone = false;
        while (!rowDone) {
            QString cell;
            if (i < n && text[i] == u'"') {
                ++i;
                bool closed = false;
                while (i < n) {
                    const QChar c = text[i];
                    if (c == u'"') {
                        if (i + 1 < n && text[i + 1] == u'"') {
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
                        const qsizetype from = i;
                        lineEnd();
                        cell += text.mid(from, i - from);
                        continue;
                    }
                    cell += c;
                    ++i;
                }
                if (!closed && row.error.isEmpty())
                    row.error = QStringLiteral("lezáratlan idézőjel (a fájl végéig tart)");
                // After the closing quote only a separator or the row's end may follow.
                if (closed && i < n && text[i] != sep && text[i] != u'\r' && text[i] != u'\n') {
                    if (row.error.isEmpty())
                        row.error = QStringLiteral("a záró idézőjel után nem mezőhatároló következik");
                    while (i < n && text[i] != sep && text[i] != u'\r' && text[i] != u'\n')
                        cell += text[i++];
                }
            } else {
                const qsizetype from = i;
                while (i < n && text[i] != sep && text[i] != u'\r' && text[i] != u'\n')
                    ++i;
                cell = text.mid(from, i - from);
            }
            if (row.cells.size() < kMaxCells)
                row.cells << cell;
            else if (row.error.isEmpty())
                row.error = QStringLiteral("több mint %1 mező van a sorban").arg(kMaxCells);
            if (i < n && text[i] == sep) {
                ++i;
                continue;
            }
            lineEnd();
            rowDone = true;
        }
        bool blank = row.error.isEmpty();
        for (const QString& c : row.cells)
            blank = blank && c.isEmpty();
        if (!blank)
            rows.push_back(std::move(row));
    }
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
