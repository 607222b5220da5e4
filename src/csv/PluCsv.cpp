#include "PluCsv.h"

#include "Spreadsheet.h"

#include "common/Ansi.h"
#include "common/PluRules.h"


namespace plucsv {

namespace {

const std::array<QString, ColumnCount> kFieldNames = {
    QStringLiteral("PluSz"), QStringLiteral("nev"), QStringLiteral("afa"), QStringLiteral("gyujto"),
    QStringLiteral("EAN"),   QStringLiteral("ar"),  QStringLiteral("pd")};

const std::array<QString, ColumnCount> kTitles = {
    QStringLiteral("PLU sz."),  QStringLiteral("Név"), QStringLiteral("ÁFA"),   QStringLiteral("Gyüjtő"),
    QStringLiteral("Vonalkód"), QStringLiteral("Ár"),  QStringLiteral("Tiz.p.")};

std::optional<Column> columnOf(const QString& headerCell)
{
    const QString name = headerCell.trimmed();
    for (int c = 0; c < ColumnCount; ++c) {
        if (name.compare(kFieldNames[c], Qt::CaseInsensitive) == 0
            || name.compare(kTitles[c], Qt::CaseInsensitive) == 0)
            return Column(c);
    }
    return std::nullopt;
}

// QStringView::trimmed, without its call for the usual cell that starts and ends in a printable
// ASCII character (never white space).
QStringView trimmedCell(QStringView s)
{
    auto plain = [](QChar c) { return c.unicode() > u' ' && c.unicode() < 127; };
    if (s.isEmpty() || (plain(s.front()) && plain(s.back())))
        return s;
    return s.trimmed();
}

bool allDigits(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// A whole number of at most 9 digits, surrounding spaces allowed.
std::optional<qint32> wholeNumber(QStringView cell)
{
    const QStringView s = trimmedCell(cell);
    if (s.isEmpty() || s.size() > 9)
        return std::nullopt;
    qint32 v = 0; // checked and summed in one pass
    for (QChar c : s) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        v = v * 10 + (c.unicode() - u'0');
    }
    return v;
}

// A value as a message shows it: control characters as their visible symbols (U+2400…), so a
// NUL neither cuts the message short nor a line end breaks it.
QString quoted(const QString& s)
{
    QString shown = s;
    for (QChar& c : shown) {
        if (c.unicode() < 32)
            c = QChar(char16_t(0x2400 + c.unicode()));
        else if (c.unicode() == 127)
            c = QChar(char16_t(0x2421));
    }
    return QStringLiteral("„%1”").arg(shown);
}

bool isGroupingSpace(QChar c)
{
    return c == u' ' || c == u'\u00A0' || c == u'\u202F';
}

// Whole forints: digits, grouped by threes with spaces (plain, no-break or narrow no-break) or
// not at all, an optional ",00" and an optional "Ft".
std::optional<qint64> price(QStringView cell)
{
    QStringView s = trimmedCell(cell);
    if (s.size() <= 12 && allDigits(s)) { // the usual cell: plain digits
        qint64 value = 0;
        for (QChar c : s)
            value = value * 10 + (c.unicode() - u'0');
        return value;
    }
    if (s.endsWith(u"Ft", Qt::CaseInsensitive))
        s.chop(2);
    while (!s.isEmpty() && isGroupingSpace(s.back()))
        s.chop(1);
    while (!s.isEmpty() && isGroupingSpace(s.front()))
        s = s.sliced(1);
    const qsizetype dec = std::max(s.lastIndexOf(u','), s.lastIndexOf(u'.'));
    if (dec >= 0) {
        const QStringView frac = s.sliced(dec + 1);
        if (frac.isEmpty() || frac.count(u'0') != frac.size())
            return std::nullopt;
        s.truncate(dec);
    }
    // Grouping, if any, is by threes from the right: "1 250" and "12 345 678", never "12 50".
    qint64 value = 0;
    qsizetype digits = 0, group = 0;
    bool grouped = false;
    for (QChar c : s) {
        if (isGroupingSpace(c)) {
            if (group == 0 || (grouped && group != 3) || group > 3)
                return std::nullopt;
            grouped = true;
            group = 0;
            continue;
        }
        if (c < u'0' || c > u'9')
            return std::nullopt;
        if (++digits > 12)
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        ++group;
    }
    if ((grouped && group != 3) || digits == 0)
        return std::nullopt;
    return value;
}

} // namespace

const std::array<QString, ColumnCount>& columnTitles()
{
    return kTitles;
}

const std::array<Column, ColumnCount>& gridOrder()
{
    static const std::array<Column, ColumnCount> order = {ColPluSz, ColNev, ColAfa, ColGyujto,
                                                          ColAr,    ColEan, ColPd};
    return order;
}

PluRow checkRow(const std::array<QString, ColumnCount>& cells, int line, QStringList& reasons)
{
    PluRow row;
    row.line = line;

    const QString& plu = cells[ColPluSz];
    if (trimmedCell(plu).isEmpty())
        reasons << QStringLiteral("hiányzik a PLU szám");
    else if (auto v = wholeNumber(plu); !v || *v < plu::kMinNumber || *v > plu::kMaxNumber)
        reasons << QStringLiteral("a PLU szám %1 és %2 közötti egész szám lehet, nem %3")
                       .arg(plu::kMinNumber)
                       .arg(plu::kMaxNumber)
                       .arg(quoted(plu));
    else
        row.pluSz = *v;

    row.nev = cells[ColNev];
    // A control character would cut the name at a NUL, or break the article file's columns
    // (TAB, line ends) at every later upload.
    // A typed name is short: one pass of the encoder answers both questions below at once.
    char encoded[plu::kMaxTypedName];
    const bool printable =
        row.nev.size() <= plu::kMaxTypedName && common::encodePrintableAnsiInto(row.nev, encoded) >= 0;
    const QString control = printable ? QString() : controlCharacterIn(row.nev);
    if (!control.isEmpty())
        reasons << QStringLiteral("a név vezérlőkaraktert tartalmaz (%1)").arg(control);
    if (row.nev.isEmpty())
        reasons << QStringLiteral("a nevet meg kell adni");
    else if (row.nev.size() > plu::kMaxTypedName)
        reasons << QStringLiteral("a név legfeljebb %1 karakter lehet, ez %2 karakter")
                       .arg(plu::kMaxTypedName)
                       .arg(row.nev.size());
    if (!printable && control.isEmpty() && !common::fitsAnsi(row.nev)) {
        QString bad;
        for (QChar c : row.nev)
            if (!common::fitsAnsi(QString(c)))
                bad += c;
        reasons
            << QStringLiteral("a név olyan karaktert tartalmaz, amely nem írható ki: %1").arg(quoted(bad));
    }

    const QStringView afa = trimmedCell(cells[ColAfa]);
    const char16_t letter = afa.size() == 1 ? afa[0].unicode() : 0;
    if (afa.isEmpty())
        reasons << QStringLiteral("az ÁFA-t meg kell adni");
    else if ((letter >= u'A' && letter <= u'E') || (letter >= u'a' && letter <= u'e'))
        row.afa = (letter | 0x20) - u'a' + 1;
    else if (afa.size() == 1 && afa[0].unicode() >= u'0' + plu::kMinVat
             && afa[0].unicode() <= u'0' + plu::kMaxVat)
        row.afa = afa[0].unicode() - u'0';
    else
        reasons << QStringLiteral("az ÁFA-kulcs A–E vagy 1–5 lehet, nem %1").arg(quoted(cells[ColAfa]));

    const QString& gy = cells[ColGyujto];
    if (trimmedCell(gy).isEmpty())
        reasons << QStringLiteral("hiányzik a gyüjtő száma");
    else if (auto v = wholeNumber(gy); !v || *v < plu::kMinDepartment || *v > plu::kMaxDepartment)
        reasons << QStringLiteral("a gyüjtő száma %1 és %2 közötti egész szám lehet, nem %3")
                       .arg(plu::kMinDepartment)
                       .arg(plu::kMaxDepartment)
                       .arg(quoted(gy));
    else
        row.gyujto = *v;

    const QString& ar = cells[ColAr];
    if (trimmedCell(ar).isEmpty())
        reasons << QStringLiteral("hiányzik az ár");
    else if (auto v = price(ar); !v || *v > plu::kMaxPrice)
        reasons << QStringLiteral("az ár %1 és %2 közötti egész forint lehet, nem %3")
                       .arg(plu::kMinPrice)
                       .arg(plu::kMaxPrice)
                       .arg(quoted(ar));
    else
        row.ar = qint32(*v);

    const QStringView ean = trimmedCell(cells[ColEan]);
    if (!ean.isEmpty()) {
        const bool digits = allDigits(ean);
        if (const QString c = digits ? QString() : common::controlCharacterIn(ean); !c.isEmpty())
            reasons << QStringLiteral("a vonalkód vezérlőkaraktert tartalmaz (%1)").arg(c);
        else if (!digits || ean.size() > plu::kBarcodeDigits)
            reasons << QStringLiteral("a vonalkód legfeljebb 13 számjegy lehet, nem %1")
                           .arg(quoted(cells[ColEan]));
        else
            row.ean = ean.size() == cells[ColEan].size() && ean.size() == plu::kBarcodeDigits
                ? cells[ColEan] // shared, not copied
                : ean.toString().rightJustified(plu::kBarcodeDigits, u'0');
    }

    const QString& pd = cells[ColPd];
    if (trimmedCell(pd).isEmpty())
        reasons << QStringLiteral("hiányzik a tizedesjegyek száma");
    else if (auto v = wholeNumber(pd); !v || *v > plu::kMaxDecimals)
        reasons << QStringLiteral("a tizedesjegyek száma 0 és %1 közötti egész szám lehet, nem %2")
                       .arg(plu::kMaxDecimals)
                       .arg(quoted(pd));
    else
        row.pd = *v;

    return row;
}

QString tooLargeReason(qint64 size)
{
    return QStringLiteral(
               "a fájl túl nagy (%1 bájt): legfeljebb %2 PLU sor lehet benne, ehhez legfeljebb %3 bájt elég")
        .arg(size)
        .arg(kMaxRows)
        .arg(kMaxFileBytes);
}

QString controlCharacterIn(const QString& text)
{
    return common::controlCharacterIn(text);
}

namespace {

// Cells that a spreadsheet would take for a formula (or, after TAB and CR, for the next cell),
// and the ones that look like the guarded form of such a cell.
bool startsAsFormula(const QString& cell)
{
    qsizetype i = 0;
    while (i < cell.size() && cell[i] == u'\'')
        ++i;
    if (i >= cell.size())
        return false;
    const QChar c = cell[i];
    return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r';
}

} // namespace

QString guardFormula(const QString& cell)
{
    return startsAsFormula(cell) ? u'\'' + cell : cell;
}

QString unguardFormula(const QString& cell)
{
    return cell.startsWith(u'\'') && startsAsFormula(cell) ? cell.mid(1) : cell;
}

namespace {

QString tooManyRowsReason()
{
    return QStringLiteral("a fájlban több mint %1 PLU sor van; a pénztárgép legfeljebb %1 PLU-t tárol")
        .arg(kMaxRows);
}

// A sheet's rows checked as they come: the header first, then row by row. A file with more
// rows than may be imported is one error of the whole file, whatever else it holds.
class SheetChecker {
public:
    // Every row of the sheet, the header first; false once the sheet has too many rows (the
    // rest need not be read).
    bool take(const CsvRow& row)
    {
        if (++rowsSeen > qsizetype(kMaxRows) + 1)
            return false;
        if (rowsSeen == 1) {
            readHeader(row);
            // Room for every row that may be imported, taken once: the rows are never moved as
            // they come, and room not reached is never touched.
            out.rows.reserve(size_t(kMaxRows));
        }
        else if (!headerBad)
            checkDataRow(row);
        return true;
    }

    ImportData finish()
    {
        if (rowsSeen == 0)
            out.errors.push_back({0, QStringLiteral("a fájl üres, a fejléc sor hiányzik")});
        if (rowsSeen > qsizetype(kMaxRows) + 1) {
            out.rows.clear();
            out.errors.assign(1, {0, tooManyRowsReason()});
        }
        return std::move(out);
    }

private:
    void readHeader(const CsvRow& header)
    {
        headerCells = header.cells.size();
        index.fill(-1);
        QStringList headerFaults;
        for (int i = 0; i < header.cells.size(); ++i) {
            const auto col = columnOf(header.cells[i]);
            if (!col)
                continue; // other columns are ignored
            if (index[*col] >= 0)
                headerFaults << QStringLiteral("a(z) %1 oszlop kétszer szerepel").arg(quoted(kTitles[*col]));
            else
                index[*col] = i;
        }
        QStringList missing;
        for (Column c : gridOrder())
            if (index[c] < 0)
                missing << quoted(kTitles[c]);
        if (!missing.isEmpty())
            headerFaults << QStringLiteral("hiányzó oszlop: %1 (a fejléc sorban a mezők neve vagy a táblázat "
                                           "oszlopcímei állnak)")
                                .arg(missing.join(QStringLiteral(", ")));
        if (!header.error.isEmpty())
            headerFaults << header.error;
        headerBad = !headerFaults.isEmpty();
        if (headerBad)
            out.errors.push_back({header.line, headerFaults.join(QStringLiteral("; "))});
    }

    void checkDataRow(const CsvRow& row)
    {
        QStringList reasons;
        if (!row.error.isEmpty())
            reasons << row.error;
        for (qsizetype i = headerCells; i < row.cells.size(); ++i) {
            if (!row.cells[i].trimmed().isEmpty()) {
                reasons << QStringLiteral("több mező van a sorban, mint a fejlécben");
                break;
            }
        }
        // Made as copies, not assigned: a borrowed cell's copy is a pointer and a length.
        auto cellOf = [&](int c) { return index[c] < row.cells.size() ? row.cells[index[c]] : QString(); };
        const std::array<QString, ColumnCount> cells = {cellOf(0), cellOf(1), cellOf(2), cellOf(3),
                                                        cellOf(4), cellOf(5), cellOf(6)};
        static_assert(ColumnCount == 7);
        PluRow checked = checkRow(cells, row.line, reasons);
        if (checked.pluSz > 0) {
            // A checked number is within the register's range: a slot for each.
            if (firstLineOf.empty())
                firstLineOf.assign(size_t(plu::kMaxNumber) + 1, 0);
            int& first = firstLineOf[size_t(checked.pluSz)];
            if (first != 0)
                reasons << QStringLiteral("a(z) %1 PLU szám már szerepel a(z) %2. sorban")
                               .arg(checked.pluSz)
                               .arg(first);
            else
                first = row.line;
        }
        if (reasons.isEmpty())
            out.rows.push_back(std::move(checked));
        else
            out.errors.push_back({row.line, reasons.join(QStringLiteral("; "))});
    }

    ImportData out;
    qsizetype rowsSeen = 0;
    bool headerBad = false;
    qsizetype headerCells = 0;
    std::array<int, ColumnCount> index{};
    std::vector<int> firstLineOf; // by PLU number: the line it first stood in, 0 for none
};

} // namespace

ImportData readPluCsv(const QByteArray& bytes)
{
    ImportData out;
    if (bytes.size() > kMaxFileBytes) {
        out.errors.push_back({0, tooLargeReason(bytes.size())});
        return out;
    }
    const DecodedText decoded = decodeText(bytes);
    if (!decoded.error.isEmpty()) {
        out.errors.push_back({decoded.errorLine, decoded.error});
        return out;
    }
    const QString& text = decoded.text;

    // The separator is the one under which the header names the most known columns; only the
    // header is split for each candidate.
    const QChar candidates[] = {u';', u',', u'\t'};
    int best = -1;
    for (QChar sep : candidates) {
        const std::vector<CsvRow> header = parseCsv(text, sep, 1);
        int known = 0;
        if (!header.empty())
            for (const QString& cell : header.front().cells)
                known += columnOf(cell).has_value();
        if (known > best) {
            best = known;
            out.separator = sep;
        }
    }
    // Each row is checked as it is read, and the split stops one row past what may be
    // imported. The cells borrow the text: only the names and codes the rows keep are copied,
    // at the end.
    SheetChecker checker;
    forEachCsvRow(text, out.separator, true, [&checker](CsvRow& row) {
        // The export's guard against formulas is taken back, so that export then import is exact.
        for (QString& cell : row.cells)
            if (!cell.isEmpty() && cell.constData()[0] == u'\'') // read only: a borrowed cell stays borrowed
                cell = unguardFormula(cell);
        return checker.take(row);
    });
    const QChar separator = out.separator;
    out = checker.finish();
    out.separator = separator;
    for (PluRow& row : out.rows) {
        if (!row.nev.isEmpty())
            row.nev = QString(row.nev.constData(), row.nev.size());
        if (!row.ean.isEmpty())
            row.ean = QString(row.ean.constData(), row.ean.size());
    }
    return out;
}

ImportData readPluFile(const QByteArray& bytes)
{
    switch (fileKindOf(bytes)) {
    case FileKind::OldExcel: {
        ImportData out;
        out.errors.push_back(
            {0,
             QStringLiteral("a fájl régi (.xls) Excel-munkafüzet vagy jelszóval védett táblázat; "
                            "mentse el jelszó nélkül .xlsx, .ods vagy CSV formában, majd próbálja újra")});
        return out;
    }
    case FileKind::Spreadsheet: {
        if (bytes.size() > kMaxFileBytes) {
            ImportData out;
            out.errors.push_back({0, tooLargeReason(bytes.size())});
            return out;
        }
        const SheetRows sheet = readFirstSheet(bytes);
        if (!sheet.error.isEmpty()) {
            ImportData out;
            out.errors.push_back({0, sheet.error});
            return out;
        }
        return checkSheet(sheet.rows);
    }
    case FileKind::Text: break;
    }
    return readPluCsv(bytes);
}

ImportData checkSheet(const std::vector<CsvRow>& rows)
{
    SheetChecker checker;
    if (rows.size() > size_t(kMaxRows) + 1) {
        ImportData out;
        out.errors.push_back({0, tooManyRowsReason()});
        return out;
    }
    for (const CsvRow& row : rows)
        checker.take(row);
    return checker.finish();
}

paradox::Record toRecord(const PluRow& row)
{
    paradox::Record rec(ColumnCount);
    assignRecord(row, rec);
    return rec;
}

void assignRecord(const PluRow& row, paradox::Record& rec)
{
    rec[ColPluSz] = row.pluSz;
    rec[ColNev] = row.nev;
    rec[ColAfa] = row.afa;
    rec[ColGyujto] = row.gyujto;
    if (row.ean.isEmpty())
        rec[ColEan] = std::monostate{};
    else
        rec[ColEan] = row.ean;
    rec[ColAr] = double(row.ar);
    rec[ColPd] = row.pd;
}

QByteArray exportCsv(const std::vector<std::array<QString, ColumnCount>>& records)
{
    const QChar sep = u';';
    QString text;
    text.reserve(qsizetype(records.size()) * 60 + 64);
    auto addLine = [&](const std::array<QString, ColumnCount>& cells) {
        bool firstCell = true;
        for (Column c : gridOrder()) {
            if (!firstCell)
                text += sep;
            firstCell = false;
            text += csvCell(guardFormula(cells[c]), sep);
        }
        text += QStringLiteral("\r\n");
    };
    addLine(kTitles);
    for (const auto& rec : records)
        addLine(rec);
    return QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
}

QString errorReport(const std::vector<RowError>& errors)
{
    QString out;
    int shown = 0;
    for (const RowError& e : errors) {
        if (shown == kMaxErrorLines) {
            out += QStringLiteral("… és további %1 hibás sor\n").arg(qsizetype(errors.size()) - shown);
            break;
        }
        ++shown;
        if (e.line > 0)
            out += QStringLiteral("%1. sor: %2\n").arg(e.line).arg(e.reason);
        else
            out += e.reason + u'\n';
    }
    return out;
}

} // namespace plucsv
