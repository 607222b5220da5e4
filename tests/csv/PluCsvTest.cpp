// PLU rows from CSV text: the header, each field's accepted forms and its refusals with reasons,
// the bounds of a file, the error report, and the export read back exactly.
#include "PluCsv.h"

#include <gtest/gtest.h>

using namespace plucsv;

namespace {

// Takes UTF-8 and stops at the first NUL, which is why the control character test below builds its
// texts by hand.
QString u(const char* s)
{
    return QString::fromUtf8(s);
}

// What Excel writes as "Unicode szöveg": UTF-16 LE with a BOM, TAB between cells, CRLF.
TEST(ReadPluCsv, ExcelUnicodeText)
{
    const QString text = u("PLU sz.\tNév\tÁFA\tGyüjtő\tÁr\tVonalkód\tTiz.p.\r\n12\tŐszibarack édes\tB\t3\t1 "
                           "250\t5998877665544\t2\r\n");
    // The byte order mark comes first; the loop then appends each UTF-16 unit low byte first, so
    // ő, U+0151, becomes 51 01.
    QByteArray bytes("\xff\xfe");
    for (QChar c : text) {
        bytes += char(c.unicode() & 0xFF);
        bytes += char(c.unicode() >> 8);
    }
    const ImportData d = readPluCsv(bytes);
    ASSERT_TRUE(d.errors.empty()) << errorReport(d.errors).toStdString();
    // The separator is not passed in: the import has to find the TAB itself and report it.
    EXPECT_EQ(d.separator, u'\t');
    ASSERT_EQ(d.rows.size(), 1u);
    EXPECT_EQ(d.rows[0].nev, u("Őszibarack édes"));
    // The cell holds "1 250", so the space between thousands must be dropped.
    EXPECT_EQ(d.rows[0].ar, 1250);
    EXPECT_EQ(d.rows[0].ean, u("5998877665544"));
}

// Builds the cells of one row in the order that the Col constants index: barcode before price. The
// files in these tests that use the titles have the price first, so do not copy a line of such a
// file into this call unchanged.
std::array<QString, ColumnCount> cells(const char* plu, const char* nev, const char* afa, const char* gy,
                                       const char* ean, const char* ar, const char* pd)
{
    return {u(plu), u(nev), u(afa), u(gy), u(ean), u(ar), u(pd)};
}

TEST(CheckRow, AcceptedForms)
{
    // The first member of out, the line, stays 0 and is not compared; the loop checks the line
    // against the 5 it passes in.
    struct Case {
        std::array<QString, ColumnCount> in;
        PluRow out;
    };
    // These cases sit on the edges of what is allowed: PLU 8179, a name of 18 characters, the
    // price 9999999. Letters and digits both give the tax group, so "e" and "5" mean 5. A barcode
    // is trimmed and filled with zeros to 13 digits, so " 42 " becomes 0000000000042, while a name
    // of three spaces is kept as it is. Prices may group thousands with a plain, a no-break or a
    // narrow no-break space, and may end in Ft or ",00".
    const Case cases[] = {
        {cells("1", "Alma", "A", "1", "", "0", "0"), {0, 1, u("Alma"), 1, 1, "", 0, 0}},
        {cells(" 8179 ", "Kés ő", "e", "12", "123", "1 500 Ft", "3"),
         {0, 8179, u("Kés ő"), 5, 12, "0000000000123", 1500, 3}},
        {cells("7", "   ", "3", "2", "5998877665544", "9\u00a0999\u00a0999", "1"),
         {0, 7, u("   "), 3, 2, "5998877665544", 9999999, 1}},
        {cells("7", "abcdefghijklmnopqr", "5", "2", " 42 ", "250Ft", "2"),
         {0, 7, u("abcdefghijklmnopqr"), 5, 2, "0000000000042", 250, 2}},
        {cells("7", "x", "b", "2", "", "1500,00", "2"), {0, 7, u("x"), 2, 2, "", 1500, 2}},
        {cells("7", "x", "b", "2", "", "12 345", "2"), {0, 7, u("x"), 2, 2, "", 12345, 2}},
        {cells("7", "x", "b", "2", "", "1\u202f250 Ft", "2"), {0, 7, u("x"), 2, 2, "", 1250, 2}},
        {cells("7", "x", "b", "2", "", "999", "2"), {0, 7, u("x"), 2, 2, "", 999, 2}},
    };
    for (const Case& c : cases) {
        // checkRow appends its refusals to this list, so each case needs a fresh one.
        QStringList reasons;
        const PluRow r = checkRow(c.in, 5, reasons);
        EXPECT_TRUE(reasons.isEmpty()) << reasons.join(u'|').toStdString();
        EXPECT_EQ(r.line, 5);
        EXPECT_EQ(r.pluSz, c.out.pluSz);
        EXPECT_EQ(r.nev, c.out.nev);
        EXPECT_EQ(r.afa, c.out.afa);
        EXPECT_EQ(r.gyujto, c.out.gyujto);
        EXPECT_EQ(r.ean, c.out.ean);
        EXPECT_EQ(r.ar, c.out.ar);
        EXPECT_EQ(r.pd, c.out.pd);
    }
}

TEST(CheckRow, EachBadValueHasItsReason)
{
    // Each input has a single bad value among good ones, so the reason found can come from that
    // value alone.
    struct Case {
        std::array<QString, ColumnCount> in;
        const char* reasonContains;
    };
    const Case cases[] = {
        {cells("", "a", "A", "1", "", "0", "0"), "hiányzik a PLU szám"},
        {cells("0", "a", "A", "1", "", "0", "0"), "1 és 8179"},
        {cells("8180", "a", "A", "1", "", "0", "0"), "1 és 8179"},
        {cells("12a", "a", "A", "1", "", "0", "0"), "1 és 8179"},
        {cells("99999999999", "a", "A", "1", "", "0", "0"), "1 és 8179"},
        {cells("1", "", "A", "1", "", "0", "0"), "a nevet meg kell adni"},
        {cells("1", "abcdefghijklmnopqrs", "A", "1", "", "0", "0"), "legfeljebb 18 karakter"},
        {cells("1", "Łódź \u4e00", "A", "1", "", "0", "0"), "nem írható ki: „\u4e00”"},
        {cells("1", "a", "", "1", "", "0", "0"), "az ÁFA-t meg kell adni"},
        {cells("1", "a", "F", "1", "", "0", "0"), "A–E vagy 1–5"},
        {cells("1", "a", "6", "1", "", "0", "0"), "A–E vagy 1–5"},
        {cells("1", "a", "A", "0", "", "0", "0"), "1 és 12"},
        {cells("1", "a", "A", "13", "", "0", "0"), "1 és 12"},
        {cells("1", "a", "A", "", "", "0", "0"), "hiányzik a gyüjtő"},
        {cells("1", "a", "A", "1", "", "-1", "0"), "0 és 9999999"},
        {cells("1", "a", "A", "1", "", "10000000", "0"), "0 és 9999999"},
        {cells("1", "a", "A", "1", "", "12,5", "0"), "0 és 9999999"},
        {cells("1", "a", "A", "1", "", "1.500", "0"), "0 és 9999999"},
        {cells("1", "a", "A", "1", "", "15 00 Ft x", "0"), "0 és 9999999"},
        // Spaces group by threes or not at all.
        {cells("1", "a", "A", "1", "", "12 50", "0"), "0 és 9999999"},
        {cells("1", "a", "A", "1", "", "1 0 0", "0"), "0 és 9999999"},
        {cells("1", "a", "A", "1", "", "1 2345", "0"), "0 és 9999999"},
        {cells("1", "a", "A", "1", "", "1234 567", "0"), "0 és 9999999"},
        {cells("1", "a", "A", "1", "", "1  250", "0"), "0 és 9999999"},
        {cells("1", "a", "A", "1", "", "1 250 ,00", "0"), "0 és 9999999"},
        {cells("1", "a", "A", "1", "", "", "0"), "hiányzik az ár"},
        {cells("1", "a", "A", "1", "12345678901234", "0", "0"), "legfeljebb 13 számjegy"},
        {cells("1", "a", "A", "1", "59988776655x", "0", "0"), "legfeljebb 13 számjegy"},
        {cells("1", "a", "A", "1", "", "0", "4"), "0 és 3"},
        {cells("1", "a", "A", "1", "", "0", ""), "hiányzik a tizedesjegyek"},
    };
    for (const Case& c : cases) {
        QStringList reasons;
        checkRow(c.in, 1, reasons);
        // Exactly one reason is required: a bad value must not set off a second message, and
        // front() below needs a list that is not empty.
        ASSERT_EQ(reasons.size(), 1) << c.reasonContains << ": " << reasons.join(u'|').toStdString();
        EXPECT_TRUE(reasons.front().contains(u(c.reasonContains))) << reasons.front().toStdString();
    }
}

TEST(CheckRow, ControlCharactersInNamesAndBarcodesAreRefused)
{
    // These are code points, not bytes of a file: U+0080 is a control character, although the byte
    // 0x80 is the euro sign in Windows-1250. The list takes samples from below 32, 127 itself, and
    // the range 0x80 to 0x9F.
    for (char16_t c : {u'\0', u'\t', u'\r', u'\n', char16_t(26), char16_t(27), char16_t(1), char16_t(127),
                       char16_t(0x80), char16_t(0x85), char16_t(0x90), char16_t(0x9F)}) {
        // The trace shows the number, since the character itself would not be readable in the
        // output.
        SCOPED_TRACE(int(c));
        // The character stands in the middle, so trimming the ends cannot remove it before the
        // check.
        const QString bad = QStringLiteral("al") + QChar(c) + QStringLiteral("ma");
        auto in = cells("1", "", "A", "1", "", "0", "0");
        // Set directly in the array, because cells() takes C strings and would cut the name at a
        // NUL.
        in[ColNev] = bad;
        QStringList reasons;
        checkRow(in, 1, reasons);
        ASSERT_EQ(reasons.size(), 1) << reasons.join(u'|').toStdString();
        EXPECT_TRUE(reasons.front().startsWith(u("a név vezérlőkaraktert tartalmaz (")))
            << reasons.front().toStdString();
        in = cells("1", "alma", "A", "1", "", "0", "0");
        in[ColEan] = QStringLiteral("599") + QChar(c) + QStringLiteral("1");
        reasons.clear();
        checkRow(in, 1, reasons);
        ASSERT_EQ(reasons.size(), 1) << reasons.join(u'|').toStdString();
        // For TAB, CR and LF the test asks just that the reason speaks of the barcode, so either
        // wording passes.
        if (c == u'\t' || c == u'\r' || c == u'\n') // inside the digits: not a barcode either
            EXPECT_TRUE(reasons.front().contains(u("vonalkód"))) << reasons.front().toStdString();
        else
            EXPECT_TRUE(reasons.front().startsWith(u("a vonalkód vezérlőkaraktert")))
                << reasons.front().toStdString();
    }
    // Whole files: a NUL or a TAB inside a quoted name is named by its line, and no row is taken.
    for (const QByteArray& line : {QByteArray("2;\"al") + '\0' + QByteArray("ma\";A;1;0;;0\r\n"),
                                   QByteArray("2;\"al\tma\";A;1;0;;0\r\n")}) {
        const ImportData d = readPluCsv("PLU sz.;N\xc3\xa9v;\xc3\x81"
                                        "FA;Gy\xc3\xbcjt\xc5\x91;\xc3\x81r;Vonalk\xc3\xb3"
                                        "d;Tiz.p.\r\n"
                                        "1;alma;A;1;0;;0\r\n"
                                        + line);
        ASSERT_EQ(d.errors.size(), 1u) << errorReport(d.errors).toStdString();
        EXPECT_EQ(d.errors[0].line, 3);
        EXPECT_TRUE(d.errors[0].reason.contains(u("vezérlőkaraktert"))) << d.errors[0].reason.toStdString();
    }
}

TEST(ReadPluCsv, HeaderBySeparatorAndNames)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        char sep;
    };
    // All three files hold the same PLU row, so one set of checks serves them. Columns are matched
    // by name, whether as titles or as field names, which is why their order may change and an
    // unknown column is passed over. The tax group is B in the first file and 2 in the others, and
    // both must give 2.
    const Case cases[] = {
        {"titles, semicolon, UTF-8 BOM, CRLF",
         "\xef\xbb\xbfPLU sz.;N\xc3\xa9v;\xc3\x81"
         "FA;Gy\xc3\xbcjt\xc5\x91;\xc3\x81r;Vonalk\xc3\xb3"
         "d;Tiz.p.\r\n5;K\xc3\xa9s;B;2;1 500 Ft;;3\r\n",
         ';'},
        {"field names, comma, any order and case, LF",
         "pd,EAN,AR,gyujto,AFA,NEV,plusz\n3,,\"1 500 Ft\",2,2,K\xc3\xa9s,5\n", ','},
        {"tab, Windows-1250 bytes, extra column ignored",
         "PLU sz.\tN\xe9v\tmegjegyz\xe9s\t\xc1"
         "FA\tGy\xfcjt\xf5\t\xc1r\tVonalk\xf3"
         "d\tTiz.p.\r\n5\tK\xe9s\tx\t2\t2\t1500\t\t3\r\n",
         '\t'},
    };
    for (const Case& c : cases) {
        const ImportData d = readPluCsv(c.bytes);
        EXPECT_EQ(d.separator, QLatin1Char(c.sep)) << c.what;
        ASSERT_TRUE(d.errors.empty()) << c.what << ": " << errorReport(d.errors).toStdString();
        ASSERT_EQ(d.rows.size(), 1u) << c.what;
        EXPECT_EQ(d.rows[0].line, 2);
        EXPECT_EQ(d.rows[0].pluSz, 5);
        EXPECT_EQ(d.rows[0].nev, u("Kés"));
        EXPECT_EQ(d.rows[0].afa, 2);
        EXPECT_EQ(d.rows[0].ar, 1500);
        EXPECT_EQ(d.rows[0].pd, 3);
    }
}

TEST(ReadPluCsv, FileFaults)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        std::vector<std::pair<int, const char*>> errors;
    };
    const Case cases[] = {
        {"empty file", "", {{0, "fejléc sor hiányzik"}}},
        {"no header", "1;Alma;A;1;0;;0\r\n", {{1, "hiányzó oszlop"}}},
        {"a column missing", "PLU sz.;Név;ÁFA;Gyüjtő;Ár;Vonalkód\r\n1;a;A;1;0;\r\n", {{1, "„Tiz.p.”"}}},
        {"a column twice", "PluSz;PLU sz.;Név;ÁFA;Gyüjtő;Ár;Vonalkód;Tiz.p.\r\n", {{1, "kétszer"}}},
        {"every bad row listed, good rows not",
         "PLU sz.;Név;ÁFA;Gyüjtő;Ár;Vonalkód;Tiz.p.\r\n"
         "1;a;A;1;0;;0\r\n"
         "2;;A;1;0;;0\r\n"
         "3;c;A;1;0;;0;extra\r\n"
         "1;d;A;1;0;;0\r\n"
         "\"4\"x;e;A;1;0;;0\r\n",
         {{3, "a nevet meg kell adni"},
          {4, "több mező"},
          {5, "már szerepel a(z) 2. sorban"},
          {6, "idézőjel"}}},
    };
    for (const Case& c : cases) {
        const ImportData d = readPluCsv(c.bytes);
        // The exact count shows that a header fault is not followed by errors about the rows under
        // it.
        ASSERT_EQ(d.errors.size(), c.errors.size()) << c.what << ": " << errorReport(d.errors).toStdString();
        for (size_t i = 0; i < d.errors.size(); ++i) {
            EXPECT_EQ(d.errors[i].line, c.errors[i].first) << c.what;
            EXPECT_TRUE(d.errors[i].reason.contains(u(c.errors[i].second)))
                << d.errors[i].reason.toStdString();
        }
    }
}

// Makes a valid file of the given size: PLU numbers run from 1 upwards, so none repeats, and the
// barcode is left empty. Up to 8179 rows each number is also within the accepted range.
QByteArray rowsFile(int rows)
{
    QByteArray b = "PluSz;nev;afa;gyujto;EAN;ar;pd\r\n";
    for (int i = 1; i <= rows; ++i)
        b += QByteArray::number(i) + ";n;A;1;;0;0\r\n";
    return b;
}

TEST(ReadPluCsv, SizeAndRowBounds)
{
    // A full register's list is read; one row more, or more bytes than any such list needs, is
    // refused as a whole, before any row is checked.
    ImportData d = readPluCsv(rowsFile(kMaxRows));
    EXPECT_TRUE(d.errors.empty()) << errorReport(d.errors).toStdString();
    EXPECT_EQ(d.rows.size(), size_t(kMaxRows));

    d = readPluCsv(rowsFile(kMaxRows + 1));
    ASSERT_EQ(d.errors.size(), 1u);
    EXPECT_EQ(d.errors[0].line, 0);
    EXPECT_TRUE(d.errors[0].reason.contains(u("több mint 8179 PLU sor"))) << d.errors[0].reason.toStdString();
    EXPECT_TRUE(d.rows.empty());

    // The filler alone is kMaxFileBytes long, so the valid header and row in front of it take the
    // file over the limit.
    QByteArray huge = rowsFile(1);
    huge += QByteArray(kMaxFileBytes, 'x'); // one line with no end
    d = readPluCsv(huge);
    ASSERT_EQ(d.errors.size(), 1u);
    EXPECT_TRUE(d.errors[0].reason.startsWith(u("a fájl túl nagy"))) << d.errors[0].reason.toStdString();
}

TEST(ErrorReport, StopsAfterAHundredLines)
{
    // 100 errors fit with no closing line, 101 is the smallest count that needs one, and 250 must
    // report 150 more.
    for (int n : {100, 101, 250}) {
        SCOPED_TRACE(n);
        std::vector<RowError> errors;
        for (int i = 0; i < n; ++i)
            errors.push_back({i + 2, u("rossz")});
        // Empty parts are skipped so that a line end after the last entry does not count as a
        // line.
        const QStringList lines = errorReport(errors).split(u'\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), n > 100 ? 101 : 100);
        EXPECT_EQ(lines[99], u("101. sor: rossz"));
        if (n > 100) {
            EXPECT_EQ(lines[100], u("… és további %1 hibás sor").arg(n - 100));
        }
    }
}

// Cells a spreadsheet would evaluate are written with a leading apostrophe, and import takes it
// back: export then import is exact, also for names that begin with apostrophes themselves.
TEST(ExportCsv, FormulasAreGuardedAndReadBackExactly)
{
    struct Case {
        const char* name;
        const char* written; // the cell as the file holds it
    };
    // A name is guarded when it starts with =, +, - or @, or when apostrophes lead up to such a
    // sign. So "'=x" gets one more apostrophe, and import, which removes one, returns the
    // original. "'alma'" has no sign after its apostrophe and "a=b" does not start with one, so
    // both stay as they are. In the first case the quoting of CSV is applied on top of the guard.
    const Case cases[] = {
        {"=HYPERLINK(\"x.hu\")", "\"'=HYPERLINK(\"\"x.hu\"\")\""},
        {"+1+1", "'+1+1"},
        {"-10% akció", "'-10% akció"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"'=x", "''=x"},
        {"''+y", "'''+y"},
        {"'alma'", "'alma'"},
        {"a=b", "a=b"},
        {"Kés", "Kés"},
    };
    // The PLU number is the position in the table plus one, because repeated numbers would be
    // refused on import.
    std::vector<std::array<QString, ColumnCount>> records;
    for (const Case& c : cases)
        records.push_back(cells(QByteArray::number(qsizetype(records.size()) + 1).constData(), c.name, "1",
                                "1", "", "0", "0"));
    const QByteArray bytes = exportCsv(records);
    const QStringList lines = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
    const ImportData d = readPluCsv(bytes);
    ASSERT_TRUE(d.errors.empty()) << errorReport(d.errors).toStdString();
    ASSERT_EQ(d.rows.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Index i + 1 steps over the header. The section runs from the second field to the sixth
        // from the right, which in a row of seven is the name alone, and it would still be whole
        // if the name held a semicolon.
        EXPECT_EQ(lines[qsizetype(i) + 1].section(u';', 1, -6), u(cases[i].written)) << cases[i].name;
        EXPECT_EQ(d.rows[i].nev, u(cases[i].name));
    }
    // A hand-made file in the spreadsheet's own convention reads as the spreadsheet shows it.
    EXPECT_EQ(unguardFormula(u("'=1")), u("=1"));
    // An apostrophe before a digit guards nothing, so it belongs to the text and stays.
    EXPECT_EQ(unguardFormula(u("'1")), u("'1"));
}

TEST(ExportCsv, ReadsBackUnchanged)
{
    // The first name needs quoting for both its semicolon and its quotes, and the second has
    // spaces at its ends that must survive. The rows also cover the lowest and highest PLU number,
    // and a barcode that is present and one that is absent.
    const std::vector<std::array<QString, ColumnCount>> records = {
        cells("1", "Kés; \"nagy\"", "1", "12", "5998877665544", "1500", "3"),
        cells("8179", " Ödön ", "5", "1", "", "0", "0"),
    };
    const QByteArray bytes = exportCsv(records);
    // The byte order mark lets decoding settle on UTF-8 at once. The titles are in the order of
    // the file, with the price before the barcode, so export has to rearrange the cells of each
    // record.
    EXPECT_TRUE(bytes.startsWith("\xef\xbb\xbfPLU sz.;N\xc3\xa9v;\xc3\x81"
                                 "FA;Gy\xc3\xbcjt\xc5\x91;\xc3\x81r;Vonalk\xc3\xb3"
                                 "d;Tiz.p.\r\n"));
    const ImportData d = readPluCsv(bytes);
    ASSERT_TRUE(d.errors.empty()) << errorReport(d.errors).toStdString();
    ASSERT_EQ(d.rows.size(), 2u);
    EXPECT_EQ(d.rows[0].nev, u("Kés; \"nagy\""));
    EXPECT_EQ(d.rows[0].ean, u("5998877665544"));
    EXPECT_EQ(d.rows[0].gyujto, 12);
    EXPECT_EQ(d.rows[1].nev, u(" Ödön "));
    EXPECT_EQ(d.rows[1].pluSz, 8179);
    EXPECT_EQ(d.rows[1].afa, 5);
    // The record is indexed by the same Col constants as the cells, not by the order of columns in
    // the file.
    const paradox::Record rec = toRecord(d.rows[1]);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(rec[ColEan])); // no barcode stores null
    // A price of 0 is a real value, stored as a double and not as null; std::get would throw if
    // the cell held another type.
    EXPECT_EQ(std::get<double>(rec[ColAr]), 0.0);
}

} // namespace
