/*
 * Turns the bytes of an .xlsx or .ods file into the same CsvRow rows the CSV reader yields, so
 * checkSheet applies one set of rules to both. fileKindOf looks at the leading bytes; for a ZIP,
 * readFirstSheet opens the archive and picks readOds or readXlsx by the members it holds. Both
 * readers walk the sheet's XML once, forwards, gather each row in a RowBuilder and stop at
 * kRowsKept rows. A fault of the file comes back as SheetRows.error with no rows; a fault of one
 * row travels in that row's error.
 */
#include "Spreadsheet.h"

#include "PluCsv.h"
#include "Zip.h"

#include <QXmlStreamReader>

#include <cmath>
#include <optional>

namespace plucsv {

namespace {

// Rows kept: the header and one more than may be imported, enough to tell a list too long.
constexpr int kRowsKept = kMaxRows + 2;

// Call it while the reader still stands at its error: the line and the reason are taken from the
// reader itself.
QString xmlFault(const QString& member, const QXmlStreamReader& x)
{
    return QStringLiteral("a fájl sérült: a(z) %1 rész %2. sorában XML hiba van (%3)")
        .arg(member)
        .arg(x.lineNumber())
        .arg(x.errorString());
}

// A whole number as digits; anything else (a fraction, a huge value, text) as stored.
QString numberText(const QString& stored)
{
    bool ok = false;
    const double v = stored.trimmed().toDouble(&ok);
    // Below 1e15 a double holds every whole number exactly, so the digits printed are the number
    // stored. "5.9981234E12" becomes "5998123400000" and "1250.0" becomes "1250", while "12.5"
    // fails the floor test and stays as it is.
    if (ok && std::isfinite(v) && std::floor(v) == v && std::fabs(v) < 1e15)
        return QString::number(qint64(v));
    return stored;
}

// The spreadsheet's escape for characters XML cannot carry: _xHHHH_.
QString unescapeOoxml(const QString& s)
{
    if (!s.contains(QStringLiteral("_x")))
        return s;
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        // With the first underscore at i, the four digits are at i + 2 to i + 5 and the closing
        // underscore at i + 6, so the size test keeps every index in range. "a_x0009_b" becomes a,
        // TAB, b.
        if (s[i] == u'_' && i + 6 < s.size() && s[i + 1] == u'x' && s[i + 6] == u'_') {
            bool ok = false;
            const uint code = QStringView(s).sliced(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                out += QChar(char16_t(code));
                // Six here and one from the loop pass over the seven characters of the escape.
                i += 6;
                continue;
            }
        }
        // Also reached when the four characters are not a hexadecimal number: the underscore is
        // then plain text and the scan goes on behind it.
        out += s[i];
    }
    return out;
}

// One row being gathered: cells by column, bounded; empty cells are only spelt out when a
// filled one follows them.
struct RowBuilder {
    CsvRow row;
    qsizetype column = 0; // the next cell's column, from 0

    // Puts the text into `repeat` columns from `at` on. An empty text only moves `column`, so a
    // long empty tail takes no storage. With "A" in column 0, nothing in 1 and 2 and "B" in 3, the
    // two empty strings are added when "B" arrives.
    void put(qsizetype at, const QString& text, qsizetype repeat = 1)
    {
        if (text.isEmpty()) {
            column = at + repeat;
            return;
        }
        for (qsizetype k = 0; k < repeat; ++k, ++at) {
            // Tested before the padding below, so a filled cell far to the right marks the row
            // instead of filling it with empty strings. Columns 0 to 255 are kept; 256 sets the
            // error, and an earlier error of the row stays.
            if (at >= kMaxCells) {
                if (row.error.isEmpty())
                    row.error = QStringLiteral("több mint %1 mező van a sorban").arg(kMaxCells);
                break;
            }
            while (row.cells.size() < at)
                row.cells << QString();
            row.cells << text;
        }
        column = at;
    }
    // A row whose only filled cell lies past the bound has no cells but has an error; it is not
    // blank, so its fault still reaches the checks.
    bool blank() const { return row.cells.isEmpty() && row.error.isEmpty(); }
};

// The letters of a reference read as a number in base 26 with digits 1 to 26, then made
// zero-based: "AB12" gives 1 * 26 + 2 = 28, so column 27. A reference without letters gives the
// fallback, which is the column after the previous cell.
qsizetype columnOfReference(const QString& ref, qsizetype fallback)
{
    qsizetype col = 0;
    qsizetype i = 0;
    for (; i < ref.size() && ref[i].isLetter(); ++i) {
        col = col * 26 + (ref[i].toUpper().unicode() - u'A' + 1);
        // Stops a long run of letters before the sum could overflow.
        if (col > 1 << 20)
            return fallback;
    }
    return i == 0 ? fallback : col - 1;
}

// An empty result may also be an empty member, so callers decide by `error`, not by the bytes.
QByteArray memberBytes(const zip::Archive& zip, const QString& name, QString& error)
{
    const zip::Member* m = zip.find(name);
    if (!m) {
        error = QStringLiteral("a fájl sérült vagy nem táblázat (hiányzik belőle: %1)").arg(name);
        return {};
    }
    const std::optional<QByteArray> bytes = zip.read(*m, error);
    return bytes ? *bytes : QByteArray();
}

// ---- .xlsx ----

// The Target of the relationship with this Id (or, with an empty id, of this type's suffix).
QString relationshipTarget(const QByteArray& xml, const QString& id, const QString& typeSuffix)
{
    // The first match wins. Broken XML and a missing relationship both give an empty string, which
    // the caller must handle. The type is matched by its ending because the start of the URI
    // differs between the transitional and strict forms of the format.
    QXmlStreamReader x(xml);
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("Relationship")) {
            const auto a = x.attributes();
            if ((!id.isEmpty() && a.value(QLatin1String("Id")) == id)
                || (id.isEmpty() && a.value(QLatin1String("Type")).endsWith(typeSuffix)))
                return a.value(QLatin1String("Target")).toString();
        }
    }
    return {};
}

// Member names in the archive have no leading slash. With folder "xl", both
// "worksheets/sheet1.xml" and "/xl/worksheets/sheet1.xml" give "xl/worksheets/sheet1.xml".
QString resolve(const QString& folder, const QString& target)
{
    if (target.startsWith(u'/'))
        return target.mid(1);
    return folder.isEmpty() ? target : folder + u'/' + target;
}

// Cells refer to these strings by position, so each finished item adds exactly one entry, even an
// empty one; leaving one out would shift all texts after it. Formatted text comes in several runs,
// which are joined into one string.
std::optional<std::vector<QString>> sharedStrings(const QByteArray& xml, QString& error)
{
    std::vector<QString> out;
    QXmlStreamReader x(xml);
    QString current;
    bool inItem = false;
    int phonetic = 0;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            if (x.name() == QLatin1String("si")) {
                inItem = true;
                current.clear();
            } else if (x.name() == QLatin1String("rPh")) {
                // Phonetic runs hold a reading aid, not the cell's text; while the count is above
                // zero their text elements are passed over.
                ++phonetic;
            } else if (inItem && phonetic == 0 && x.name() == QLatin1String("t")) {
                current += x.readElementText(QXmlStreamReader::IncludeChildElements);
            }
        } else if (x.isEndElement()) {
            if (x.name() == QLatin1String("si")) {
                out.push_back(unescapeOoxml(current));
                inItem = false;
            } else if (x.name() == QLatin1String("rPh")) {
                --phonetic;
            }
        }
    }
    // atEnd is true after an error as well, so a cut or broken part ends the loop normally and is
    // only told apart here.
    if (x.hasError()) {
        error = xmlFault(QStringLiteral("sharedStrings.xml"), x);
        return std::nullopt;
    }
    return out;
}

// Follows the package's links: the root relationships name the workbook, the workbook gives the
// first sheet's id, and the workbook's own relationships turn that id into the sheet's path and
// also lead to the shared strings. The strings must be loaded before the sheet, whose cells hold
// only indexes into them.
SheetRows readXlsx(const zip::Archive& zip)
{
    SheetRows out;
    QString error;
    QString workbookPath = resolve(QString(),
                                   relationshipTarget(memberBytes(zip, QStringLiteral("_rels/.rels"), error),
                                                      {}, QStringLiteral("/officeDocument")));
    if (workbookPath.isEmpty())
        workbookPath = QStringLiteral("xl/workbook.xml");
    // Missing root relationships are no fault, since the usual workbook path stands in; an error
    // left here would be taken for the workbook's a few lines below.
    error.clear();
    const QString folder =
        workbookPath.contains(u'/') ? workbookPath.left(workbookPath.lastIndexOf(u'/')) : QString();
    // For "xl/workbook.xml" this is "xl/_rels/workbook.xml.rels". Without a slash lastIndexOf
    // gives -1, and the + 1 takes the whole name.
    const QString relsPath = (folder.isEmpty() ? QString() : folder + u'/') + QStringLiteral("_rels/")
        + workbookPath.mid(workbookPath.lastIndexOf(u'/') + 1) + QStringLiteral(".rels");

    const QByteArray workbook = memberBytes(zip, workbookPath, error);
    if (!error.isEmpty())
        return {{}, error};
    QString sheetId;
    {
        QXmlStreamReader x(workbook);
        // Ends at the first sheet element that has an id, in the workbook's order. The sheet's
        // plain sheetId attribute has another local name and does not match.
        while (!x.atEnd() && sheetId.isEmpty()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("sheet"))
                for (const QXmlStreamAttribute& a : x.attributes())
                    if (a.name() == QLatin1String("id")) // r:id, whatever its prefix
                        sheetId = a.value().toString();
        }
        if (x.hasError())
            return {{}, xmlFault(workbookPath, x)};
    }
    if (sheetId.isEmpty())
        return {{}, QStringLiteral("a munkafüzetben nincs munkalap")};
    const QByteArray rels = memberBytes(zip, relsPath, error);
    if (!error.isEmpty())
        return {{}, error};
    const QString sheetPath = resolve(folder, relationshipTarget(rels, sheetId, {}));

    std::vector<QString> strings;
    const QString sstTarget = relationshipTarget(rels, {}, QStringLiteral("/sharedStrings"));
    // A workbook without shared strings is sound; the list then stays empty.
    if (!sstTarget.isEmpty()) {
        const QByteArray sst = memberBytes(zip, resolve(folder, sstTarget), error);
        if (!error.isEmpty())
            return {{}, error};
        auto parsed = sharedStrings(sst, error);
        if (!parsed)
            return {{}, error};
        strings = std::move(*parsed);
    }

    const QByteArray sheet = memberBytes(zip, sheetPath, error);
    if (!error.isEmpty())
        return {{}, error};
    QXmlStreamReader x(sheet);
    int line = 0;
    std::optional<RowBuilder> row;
    while (!x.atEnd() && int(out.rows.size()) < kRowsKept) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("row")) {
            bool ok = false;
            const int r = x.attributes().value(QLatin1String("r")).toInt(&ok);
            // Line numbers always rise: a missing number, or one not above the last, becomes the
            // next line. Rows marked 1 and 5 and then one without a number give 1, 5 and 6.
            line = ok && r > line ? r : line + 1;
            row.emplace();
            row->row.line = line;
        } else if (x.isEndElement() && x.name() == QLatin1String("row") && row) {
            // A blank row is dropped, but `line` has already counted it, so later messages still
            // name the line the user sees.
            if (!row->blank())
                out.rows.push_back(std::move(row->row));
            row.reset();
        } else if (x.isStartElement() && x.name() == QLatin1String("c") && row) {
            const auto attrs = x.attributes();
            const QString type = attrs.value(QLatin1String("t")).toString();
            const qsizetype col = columnOfReference(attrs.value(QLatin1String("r")).toString(), row->column);
            QString value, inline_;
            bool hasValue = false;
            // Reads up to the cell's end tag, which the outer loop therefore never meets. A
            // formula itself is passed over; its stored result in v is what counts.
            while (!x.atEnd()) {
                x.readNext();
                if (x.isEndElement() && x.name() == QLatin1String("c"))
                    break;
                if (x.isStartElement() && x.name() == QLatin1String("v")) {
                    value = x.readElementText();
                    hasValue = true;
                } else if (x.isStartElement() && x.name() == QLatin1String("t")) {
                    inline_ += x.readElementText(QXmlStreamReader::IncludeChildElements);
                } else if (x.isStartElement() && x.name() == QLatin1String("rPh")) {
                    x.skipCurrentElement();
                }
            }
            QString text;
            if (type == QLatin1String("s")) {
                bool ok = false;
                const qsizetype i = value.trimmed().toLongLong(&ok);
                // With three strings the valid indexes are 0 to 2. A bad index marks the row
                // instead of leaving the cell silently empty; a cell with no value at all is just
                // empty.
                if (hasValue && (!ok || i < 0 || i >= qsizetype(strings.size()))) {
                    if (row->row.error.isEmpty())
                        row->row.error =
                            QStringLiteral("a(z) %1. oszlop szövege hiányzik a fájlból (sérült táblázat)")
                                .arg(col + 1);
                } else if (hasValue) {
                    text = strings[size_t(i)];
                }
            } else if (type == QLatin1String("inlineStr")) {
                text = unescapeOoxml(inline_);
            } else if (type == QLatin1String("str") || type == QLatin1String("e")
                       || type == QLatin1String("d") || type == QLatin1String("b")) {
                // These are already text and must not pass through numberText, which would turn a
                // formula's result "0012" into "12".
                text = unescapeOoxml(value);
            } else {
                text = value.isEmpty() ? value : numberText(value);
            }
            row->put(col, text);
        }
    }
    if (x.hasError())
        return {{}, xmlFault(sheetPath, x)};
    return out;
}

// ---- .ods ----

// An attribute by its local name, whatever prefix the file binds its namespace to.
QStringView attr(const QXmlStreamAttributes& attributes, QLatin1String name)
{
    // The view points into the attributes given, so with a temporary list it must be used up
    // within the same expression.
    for (const QXmlStreamAttribute& a : attributes)
        if (a.name() == name)
            return a.value();
    return {};
}

// The text of a cell's paragraphs: spaces, tabs and line breaks as they are written, notes left out.
QString odsCellText(QXmlStreamReader& x)
{
    // Call it with the reader on the cell's start tag. Depth 1 is the cell itself, and the loop
    // ends once the cell's end tag is read, so the caller goes on with the next cell.
    QString text;
    int paragraphs = 0;
    int depth = 1;
    while (depth > 0 && !x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            const auto name = x.name();
            if (name == QLatin1String("annotation")) {
                // This reads the note's end tag too, which is why the depth is not raised for it.
                x.skipCurrentElement();
                continue;
            }
            ++depth;
            if (name == QLatin1String("p") || name == QLatin1String("h")) {
                // The line end goes between paragraphs only: three paragraphs give two.
                if (paragraphs++ > 0)
                    text += u'\n';
            } else if (name == QLatin1String("s")) {
                bool ok = false;
                // One element stands for a run of spaces. Without a count it is one space; the
                // clamp keeps a huge count from asking for a huge string.
                const int n = attr(x.attributes(), QLatin1String("c")).toInt(&ok);
                text += QString(ok ? std::clamp(n, 1, 1024) : 1, u' ');
            } else if (name == QLatin1String("tab")) {
                text += u'\t';
            } else if (name == QLatin1String("line-break")) {
                text += u'\n';
            }
        } else if (x.isEndElement()) {
            --depth;
        } else if (x.isCharacters()) {
            text += x.text();
        }
        if (text.size() > 65536)
            text.truncate(65536); // far beyond any field; refused by the row's checks
    }
    return text;
}

SheetRows readOds(const zip::Archive& zip)
{
    SheetRows out;
    QString error;
    // Other OpenDocument files also have a content.xml, so the declared type, where present, is
    // what tells a text document from a spreadsheet.
    if (zip.find(QStringLiteral("mimetype"))) {
        const QString mime = QString::fromUtf8(memberBytes(zip, QStringLiteral("mimetype"), error)).trimmed();
        if (!error.isEmpty())
            return {{}, error};
        if (mime != QLatin1String("application/vnd.oasis.opendocument.spreadsheet"))
            return {{}, QStringLiteral("a fájl nem táblázat, hanem %1 típusú dokumentum").arg(mime.left(80))};
    }
    const QByteArray content = memberBytes(zip, QStringLiteral("content.xml"), error);
    if (!error.isEmpty())
        return {{}, error};

    QXmlStreamReader x(content);
    int tableDepth = 0; // element depth inside the first table, 0 outside it
    bool tableSeen = false;
    int line = 0;
    while (!x.atEnd() && int(out.rows.size()) < kRowsKept) {
        x.readNext();
        if (x.isStartElement()) {
            if (tableDepth == 0) {
                if (!tableSeen && x.name() == QLatin1String("table")
                    && x.namespaceUri().endsWith(QLatin1String(":table:1.0"))) {
                    tableSeen = true;
                    tableDepth = 1;
                }
                continue;
            }
            // Each element entered here is matched by the decrement at its end tag, while a row is
            // read whole below and never counted. A header-rows group takes the depth from 1 to 2
            // and back; the table's own end takes it to 0.
            if (x.name() != QLatin1String("table-row")) {
                ++tableDepth; // column definitions, header rows, row groups
                continue;
            }
            bool ok = false;
            // A missing or unreadable count parses as 0, which the maximum raises to 1.
            const qint64 repeat = std::max<qint64>(
                1, attr(x.attributes(), QLatin1String("number-rows-repeated")).toLongLong(&ok));
            RowBuilder row;
            row.row.line = line + 1;
            while (!x.atEnd()) {
                x.readNext();
                if (x.isEndElement() && x.name() == QLatin1String("table-row"))
                    break;
                if (!x.isStartElement())
                    continue;
                // A covered cell, hidden under a merged one, still takes up its column; skipping
                // it would shift the cells after it to the left.
                if (x.name() != QLatin1String("table-cell")
                    && x.name() != QLatin1String("covered-table-cell")) {
                    x.skipCurrentElement();
                    continue;
                }
                const auto a = x.attributes();
                const qint64 cols =
                    std::max<qint64>(1, attr(a, QLatin1String("number-columns-repeated")).toLongLong());
                const QString type = attr(a, QLatin1String("value-type")).toString();
                // Needed even when the text comes from an attribute below, because this call moves
                // the reader past the cell.
                const QString paragraphs = odsCellText(x);
                QString text;
                // For typed cells the paragraphs show the formatted form, such as "1 250 Ft",
                // while the attribute holds the bare value 1250.
                if (type == QLatin1String("float") || type == QLatin1String("currency")
                    || type == QLatin1String("percentage"))
                    text = numberText(attr(a, QLatin1String("value")).toString());
                else if (type == QLatin1String("boolean"))
                    text = attr(a, QLatin1String("boolean-value")).toString();
                else if (type == QLatin1String("date"))
                    text = attr(a, QLatin1String("date-value")).toString();
                else if (type == QLatin1String("time"))
                    text = attr(a, QLatin1String("time-value")).toString();
                else if (!attr(a, QLatin1String("string-value")).isNull())
                    text = attr(a, QLatin1String("string-value")).toString();
                else
                    text = paragraphs;
                // The cap bounds the work yet still passes the limit: 16384 empty cells from
                // column 2 move the row to column 259, so a filled cell after them is still
                // refused.
                row.put(row.column, text, qsizetype(std::min<qint64>(cols, kMaxCells + 1)));
            }
            if (row.blank()) {
                line = int(std::min<qint64>(qint64(line) + repeat, 1 << 28)); // no sheet has more rows
                continue;
            }
            for (qint64 k = 0; k < repeat && int(out.rows.size()) < kRowsKept; ++k) {
                CsvRow copy = row.row;
                copy.line = ++line;
                out.rows.push_back(std::move(copy));
            }
        } else if (x.isEndElement() && tableDepth > 0) {
            if (--tableDepth == 0)
                break; // the first table only
        }
    }
    // Tested before tableSeen, since broken XML may end the reading before any table and the XML
    // fault is then the true reason.
    if (x.hasError())
        return {{}, xmlFault(QStringLiteral("content.xml"), x)};
    if (!tableSeen)
        return {{}, QStringLiteral("a fájlban nincs munkalap")};
    return out;
}

} // namespace

// A ZIP with no members counts as a spreadsheet too, so readFirstSheet reports it instead of its
// bytes being read as CSV.
FileKind fileKindOf(const QByteArray& bytes)
{
    if (bytes.startsWith("PK\x03\x04") || bytes.startsWith("PK\x05\x06"))
        return FileKind::Spreadsheet;
    if (bytes.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        return FileKind::OldExcel;
    return FileKind::Text;
}

SheetRows readFirstSheet(const QByteArray& bytes)
{
    QString error;
    const std::optional<zip::Archive> zip = zip::Archive::open(bytes, error);
    if (!zip)
        return {{}, error};
    if (zip->find(QStringLiteral("content.xml")))
        return readOds(*zip);
    // Either member is enough, as readXlsx finds the workbook through the relationships or at its
    // usual path.
    if (zip->find(QStringLiteral("xl/workbook.xml")) || zip->find(QStringLiteral("_rels/.rels")))
        return readXlsx(*zip);
    return {{}, QStringLiteral("a fájl ZIP tömörítvény, de nem .xlsx vagy .ods táblázat")};
}

} // namespace plucsv
