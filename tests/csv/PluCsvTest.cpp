#include "Csv.h"
#include "PluCsv.h"
#include "TableCsv.h"

#include "TempDir.h"
#include "store/Backups.h"
#include "store/aU.h"

#include <QDir>

#include <csignal>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <gtest/gtest.h>

#include <tuple>

using namespace plucsv;

namespace {

QString u(const char* s)
{
    return QString::fromUtf8(s);
}

TEST(DecodeText, EncodingDecidedOnceByEvidence)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* text;
    };
    const Case cases[] = {
        {"UTF-8", "K\xc3\xa9s \xc5\x91", "Kés ő"},
        {"UTF-8 with BOM", "\xef\xbb\xbfK\xc3\xa9s", "Kés"},
        {"Windows-1250", "K\xe9s \xf5 \x8a", "Kés ő Š"},
        {"ASCII", "abc;1", "abc;1"},
        {"empty", "", ""},
        {"UTF-16 LE with BOM, tabs", QByteArray("\xff\xfe" "K\0\xe9\0s\0\t\0\x51\x01\r\0\n\0", 16), "Kés\tő\r\n"},
        {"UTF-16 BE with BOM", QByteArray("\xfe\xff" "\0K\0\xe9\xd8\x3d\xde\x00", 10), "Ké\U0001F600"},
    };
    for (const Case& c : cases) {
        const DecodedText d = decodeText(c.bytes);
        EXPECT_EQ(d.text, u(c.text)) << c.what;
        EXPECT_TRUE(d.error.isEmpty()) << c.what << ": " << d.error.toStdString();
    }
}

// A file that is not wholly one encoding is refused at its first bad byte, by line and byte.
TEST(DecodeText, AFileOfNoWholeEncodingIsRefusedAtItsFirstBadByte)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        int line;
        const char* says;
    };
    const Case cases[] = {
        {"UTF-8 with one stray byte", "PluSz;nev\r\n1;\xc5\x90szibarack \xc3\xa9" "des\r\n2;k\xe9s\r\n", 3,
         "nem UTF-8 és nem Windows-1250 szöveg (a sor 4. bájtja: 0xE9)"},
        {"stray byte before the first sound sequence", "a\xff\nb\n\xc3\xa9\n", 1, "(a sor 2. bájtja: 0xFF)"},
        {"BOM, then a byte that is not UTF-8", "\xef\xbb\xbf" "a\r\nb\xe9\r\n", 2, "(a sor 2. bájtja: 0xE9)"},
        {"a byte Windows-1250 lacks", "a;b\rc\x90" "d", 2, "(a sor 2. bájtja: 0x90)"},
        {"UTF-16 of an odd length", "\xff\xfe" "a\0b", 0, "páratlan számú bájt"},
        {"UTF-16 with a lone surrogate", QByteArray("\xff\xfe" "a\0\n\0\x00\xd8x\0", 10), 2, "U+D800"},
    };
    for (const Case& c : cases) {
        const DecodedText d = decodeText(c.bytes);
        EXPECT_EQ(d.errorLine, c.line) << c.what;
        EXPECT_TRUE(d.error.contains(u(c.says))) << c.what << ": " << d.error.toStdString();
        EXPECT_TRUE(d.text.isEmpty()) << c.what;
    }
    // Through the import the refusal names the line, and no header fault stands in for it.
    const ImportData imported = readPluCsv("PLU sz.;N\xc3\xa9v;\xc3\x81" "FA;Gy\xc3\xbcjt\xc5\x91;\xc3\x81r;Vonalk\xc3\xb3" "d;Tiz.p.\r\n"
                                           "1;\xc5\x90szibarack \xc3\xa9" "des;A;1;100;;0\r\n2;K\xe9s;A;1;100;;0\r\n");
    ASSERT_EQ(imported.errors.size(), 1u);
    EXPECT_EQ(imported.errors[0].line, 3);
    EXPECT_TRUE(imported.errors[0].reason.startsWith(u("a sor nem UTF-8 és nem Windows-1250 szöveg"))) << imported.errors[0].reason.toStdString();
    EXPECT_TRUE(imported.rows.empty());
}

// What Excel writes as "Unicode szöveg": UTF-16 LE with a BOM, TAB between cells, CRLF.
TEST(ReadPluCsv, ExcelUnicodeText)
{
    const QString text = u("PLU sz.\tNév\tÁFA\tGyüjtő\tÁr\tVonalkód\tTiz.p.\r\n12\tŐszibarack édes\tB\t3\t1 250\t5998877665544\t2\r\n");
    QByteArray bytes("\xff\xfe");
    for (QChar c : text) {
        bytes += char(c.unicode() & 0xFF);
        bytes += char(c.unicode() >> 8);
    }
    const ImportData d = readPluCsv(bytes);
    ASSERT_TRUE(d.errors.empty()) << errorReport(d.errors).toStdString();
    EXPECT_EQ(d.separator, u'\t');
    ASSERT_EQ(d.rows.size(), 1u);
    EXPECT_EQ(d.rows[0].nev, u("Őszibarack édes"));
    EXPECT_EQ(d.rows[0].ar, 1250);
    EXPECT_EQ(d.rows[0].ean, u("5998877665544"));
}

TEST(ParseCsv, RowsCellsAndLines)
{
    struct Case {
        const char* what;
        const char* text;
        char sep;
        std::vector<std::pair<int, QStringList>> rows;
    };
    const Case cases[] = {
        {"semicolon, CRLF", "a;b\r\nc;d\r\n", ';', {{1, {"a", "b"}}, {2, {"c", "d"}}}},
        {"comma, LF, no final line end", "a,b\nc,d", ',', {{1, {"a", "b"}}, {2, {"c", "d"}}}},
        {"tab, CR", "a\tb\rc\td\r", '\t', {{1, {"a", "b"}}, {2, {"c", "d"}}}},
        {"other separators are text", "a,b;c", ';', {{1, {"a,b", "c"}}}},
        {"quotes hold separators and quotes", "\"a;b\";\"say \"\"hi\"\"\";\"\"", ';', {{1, {"a;b", "say \"hi\"", ""}}}},
        {"line end inside quotes keeps lines counted", "\"x\r\ny\";1\r\nz;2\r\n", ';',
         {{1, {"x\r\ny", "1"}}, {3, {"z", "2"}}}},
        {"empty cells", ";a;;", ';', {{1, {"", "a", "", ""}}}},
        {"blank and separator-only lines skipped", "a;b\r\n\r\n;;\r\nc;d\r\n", ';', {{1, {"a", "b"}}, {4, {"c", "d"}}}},
        {"quote inside an unquoted cell is text", "a\"b;c", ';', {{1, {"a\"b", "c"}}}},
        {"spaces kept", " a ; b ", ';', {{1, {" a ", " b "}}}},
    };
    for (const Case& c : cases) {
        const std::vector<CsvRow> rows = parseCsv(u(c.text), QLatin1Char(c.sep));
        ASSERT_EQ(rows.size(), c.rows.size()) << c.what;
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].line, c.rows[i].first) << c.what;
            EXPECT_EQ(rows[i].cells, c.rows[i].second) << c.what;
            EXPECT_TRUE(rows[i].error.isEmpty()) << c.what;
        }
    }
}

TEST(ParseCsv, CellsPerRowAreBounded)
{
    const QString line = QString(u';').repeated(100000) + QStringLiteral("\r\nA;B\r\n");
    const std::vector<CsvRow> rows = parseCsv(line, u';');
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].cells.size(), kMaxCells);
    EXPECT_EQ(rows[0].error, QStringLiteral("több mint %1 mező van a sorban").arg(kMaxCells));
    EXPECT_EQ(rows[1].cells, QStringList({QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_TRUE(rows[1].error.isEmpty());
}

TEST(ParseCsv, QuotingFaults)
{
    std::vector<CsvRow> rows = parseCsv(u("\"a\"x;b\r\nc;d\r\n\"open;e\r\nf"), QLatin1Char(';'));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].line, 1);
    EXPECT_FALSE(rows[0].error.isEmpty());
    EXPECT_TRUE(rows[1].error.isEmpty());
    EXPECT_EQ(rows[2].line, 3);
    EXPECT_TRUE(rows[2].error.contains(u("idézőjel")));
}

TEST(CsvCell, QuotesOnlyWhenNeeded)
{
    EXPECT_EQ(csvCell(u("Kés"), u';'), u("Kés"));
    EXPECT_EQ(csvCell(u("a;b"), u';'), u("\"a;b\""));
    EXPECT_EQ(csvCell(u("a \"b\""), u';'), u("\"a \"\"b\"\"\""));
    EXPECT_EQ(csvCell(u("a\nb"), u';'), u("\"a\nb\""));
    EXPECT_EQ(csvCell(u("a,b"), u';'), u("a,b"));
}

std::array<QString, ColumnCount> cells(const char* plu, const char* nev, const char* afa, const char* gy,
                                       const char* ean, const char* ar, const char* pd)
{
    return {u(plu), u(nev), u(afa), u(gy), u(ean), u(ar), u(pd)};
}

TEST(CheckRow, AcceptedForms)
{
    struct Case {
        std::array<QString, ColumnCount> in;
        PluRow out;
    };
    const Case cases[] = {
        {cells("1", "Alma", "A", "1", "", "0", "0"), {0, 1, u("Alma"), 1, 1, "", 0, 0}},
        {cells(" 8179 ", "Kés ő", "e", "12", "123", "1 500 Ft", "3"), {0, 8179, u("Kés ő"), 5, 12, "0000000000123", 1500, 3}},
        {cells("7", "   ", "3", "2", "5998877665544", "9\u00a0999\u00a0999", "1"),
         {0, 7, u("   "), 3, 2, "5998877665544", 9999999, 1}},
        {cells("7", "abcdefghijklmnopqr", "5", "2", " 42 ", "250Ft", "2"), {0, 7, u("abcdefghijklmnopqr"), 5, 2, "0000000000042", 250, 2}},
        {cells("7", "x", "b", "2", "", "1500,00", "2"), {0, 7, u("x"), 2, 2, "", 1500, 2}},
        {cells("7", "x", "b", "2", "", "12 345", "2"), {0, 7, u("x"), 2, 2, "", 12345, 2}},
        {cells("7", "x", "b", "2", "", "1\u202f250 Ft", "2"), {0, 7, u("x"), 2, 2, "", 1250, 2}},
        {cells("7", "x", "b", "2", "", "999", "2"), {0, 7, u("x"), 2, 2, "", 999, 2}},
    };
    for (const Case& c : cases) {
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
        ASSERT_EQ(reasons.size(), 1) << c.reasonContains << ": " << reasons.join(u'|').toStdString();
        EXPECT_TRUE(reasons.front().contains(u(c.reasonContains))) << reasons.front().toStdString();
    }
}

TEST(CheckRow, ControlCharactersInNamesAndBarcodesAreRefused)
{
    for (char16_t c : {u'\0', u'\t', u'\r', u'\n', char16_t(26), char16_t(27), char16_t(1), char16_t(127),
                       char16_t(0x80), char16_t(0x85), char16_t(0x90), char16_t(0x9F)}) {
        SCOPED_TRACE(int(c));
        const QString bad = QStringLiteral("al") + QChar(c) + QStringLiteral("ma");
        auto in = cells("1", "", "A", "1", "", "0", "0");
        in[ColNev] = bad;
        QStringList reasons;
        checkRow(in, 1, reasons);
        ASSERT_EQ(reasons.size(), 1) << reasons.join(u'|').toStdString();
        EXPECT_TRUE(reasons.front().startsWith(u("a név vezérlőkaraktert tartalmaz ("))) << reasons.front().toStdString();
        in = cells("1", "alma", "A", "1", "", "0", "0");
        in[ColEan] = QStringLiteral("599") + QChar(c) + QStringLiteral("1");
        reasons.clear();
        checkRow(in, 1, reasons);
        ASSERT_EQ(reasons.size(), 1) << reasons.join(u'|').toStdString();
        if (c == u'\t' || c == u'\r' || c == u'\n')   // inside the digits: not a barcode either
            EXPECT_TRUE(reasons.front().contains(u("vonalkód"))) << reasons.front().toStdString();
        else
            EXPECT_TRUE(reasons.front().startsWith(u("a vonalkód vezérlőkaraktert"))) << reasons.front().toStdString();
    }
    // Whole files: a NUL or a TAB inside a quoted name is named by its line, and no row is taken.
    for (const QByteArray& line : {QByteArray("2;\"al") + '\0' + QByteArray("ma\";A;1;0;;0\r\n"), QByteArray("2;\"al\tma\";A;1;0;;0\r\n")}) {
        const ImportData d = readPluCsv("PLU sz.;N\xc3\xa9v;\xc3\x81" "FA;Gy\xc3\xbcjt\xc5\x91;\xc3\x81r;Vonalk\xc3\xb3" "d;Tiz.p.\r\n"
                                        "1;alma;A;1;0;;0\r\n" + line);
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
    const Case cases[] = {
        {"titles, semicolon, UTF-8 BOM, CRLF",
         "\xef\xbb\xbfPLU sz.;N\xc3\xa9v;\xc3\x81" "FA;Gy\xc3\xbcjt\xc5\x91;\xc3\x81r;Vonalk\xc3\xb3" "d;Tiz.p.\r\n5;K\xc3\xa9s;B;2;1 500 Ft;;3\r\n", ';'},
        {"field names, comma, any order and case, LF",
         "pd,EAN,AR,gyujto,AFA,NEV,plusz\n3,,\"1 500 Ft\",2,2,K\xc3\xa9s,5\n", ','},
        {"tab, Windows-1250 bytes, extra column ignored",
         "PLU sz.\tN\xe9v\tmegjegyz\xe9s\t\xc1" "FA\tGy\xfcjt\xf5\t\xc1r\tVonalk\xf3" "d\tTiz.p.\r\n5\tK\xe9s\tx\t2\t2\t1500\t\t3\r\n", '\t'},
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
         {{3, "a nevet meg kell adni"}, {4, "több mező"}, {5, "már szerepel a(z) 2. sorban"}, {6, "idézőjel"}}},
    };
    for (const Case& c : cases) {
        const ImportData d = readPluCsv(c.bytes);
        ASSERT_EQ(d.errors.size(), c.errors.size()) << c.what << ": " << errorReport(d.errors).toStdString();
        for (size_t i = 0; i < d.errors.size(); ++i) {
            EXPECT_EQ(d.errors[i].line, c.errors[i].first) << c.what;
            EXPECT_TRUE(d.errors[i].reason.contains(u(c.errors[i].second))) << d.errors[i].reason.toStdString();
        }
    }
}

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

    QByteArray huge = rowsFile(1);
    huge += QByteArray(kMaxFileBytes, 'x');   // one line with no end
    d = readPluCsv(huge);
    ASSERT_EQ(d.errors.size(), 1u);
    EXPECT_TRUE(d.errors[0].reason.startsWith(u("a fájl túl nagy"))) << d.errors[0].reason.toStdString();
}

TEST(ErrorReport, StopsAfterAHundredLines)
{
    for (int n : {100, 101, 250}) {
        SCOPED_TRACE(n);
        std::vector<RowError> errors;
        for (int i = 0; i < n; ++i)
            errors.push_back({i + 2, u("rossz")});
        const QStringList lines = errorReport(errors).split(u'\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), n > 100 ? 101 : 100);
        EXPECT_EQ(lines[99], u("101. sor: rossz"));
        if (n > 100) {
            EXPECT_EQ(lines[100], u("… és további %1 hibás sor").arg(n - 100));
        }
    }
}

TEST(ImportCsvFile, TooLargeFileIsRefusedUnread)
{
    testsupport::TempWorkDir dir;
    store::TaF taf;
    taf.Letrehoz(taf.PluT, u("PLU"), QString());
    taf.PluT.open();
    const QString path = dir.file(u("nagy.csv"));
    QByteArray big = rowsFile(3);
    big += QByteArray(kMaxFileBytes, '\n');   // blank lines: harmless, but too many bytes
    testsupport::writeAll(path, big);
    const ImportOutcome r = importCsvFile(taf.PluT, path, false);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.contains(u("túl nagy"))) << r.message.toStdString();
    EXPECT_EQ(taf.PluT.recordCount(), 0);

    testsupport::writeAll(path, rowsFile(3));
    EXPECT_TRUE(importCsvFile(taf.PluT, path, false).ok);
    EXPECT_EQ(taf.PluT.recordCount(), 3);
}

// Every import keeps the table as it was; a hundred of them leave a bounded folder.
TEST(ImportCsvFile, BacksUpTheTableFirst)
{
    testsupport::TempWorkDir dir;
    store::TaF taf;
    taf.Letrehoz(taf.PluT, u("PLU"), QString());
    taf.PluT.open();
    const QString path = dir.file(u("lista.csv"));
    const QString db = taf.PluT.filePath();
    QByteArray previous;
    for (int i = 1; i <= 100; ++i) {
        testsupport::writeAll(path, rowsFile(i));
        previous = testsupport::readAll(db);
        ASSERT_TRUE(importCsvFile(taf.PluT, path, false).ok) << i;
    }
    const std::vector<store::BackupInfo> list = store::listBackups(db);
    ASSERT_EQ(list.size(), std::size_t(store::kKeepNewest));
    EXPECT_EQ(list.front().reason, store::BackupReason::Import);
    EXPECT_EQ(list.front().recordCount, 99);   // the table before the last import
    EXPECT_EQ(list.back().recordCount, 80);
    // The newest copy is that table byte for byte.
    store::restoreBackup(db, list.front());
    EXPECT_EQ(testsupport::readAll(db), previous);
}

#ifndef _WIN32
// A full disk stands in as a file size limit for the duration of one call.
template <typename F>
auto withFileSizeLimit(qint64 bytes, F call)
{
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = rlim_t(bytes);
    setrlimit(RLIMIT_FSIZE, &small);
    auto result = call();
    setrlimit(RLIMIT_FSIZE, &old);
    return result;
}

// A full disk (a file size limit stands in for it) stops the import before the table is
// written, with a message that says so.
TEST(ImportCsvFile, FailedBackupStopsTheImport)
{
    testsupport::TempWorkDir dir;
    store::TaF taf;
    taf.Letrehoz(taf.PluT, u("PLU"), QString());
    taf.PluT.open();
    const QString path = dir.file(u("lista.csv"));
    testsupport::writeAll(path, rowsFile(300));
    ASSERT_TRUE(importCsvFile(taf.PluT, path, false).ok);
    const QString db = taf.PluT.filePath();
    const QByteArray dbBefore = testsupport::readAll(db);
    const QStringList filesBefore = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    const QStringList backupsBefore = QDir(store::backupFolderOf(db)).entryList(QDir::Files | QDir::Hidden);

    testsupport::writeAll(path, rowsFile(5));
    // Room for neither the copy nor the table.
    const ImportOutcome r = withFileSizeLimit(dbBefore.size() / 2, [&] { return importCsvFile(taf.PluT, path, true); });

    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, u("A PLU tábla biztonsági mentése nem sikerült (Disk full), ezért az importálás elmaradt; "
                           "a PLU tábla nem változott. Ellenőrizze a szabad helyet és a MENTESEK mappát, majd próbálja újra!"));
    EXPECT_EQ(taf.PluT.recordCount(), 300);
    EXPECT_EQ(testsupport::readAll(db), dbBefore);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), filesBefore);
    EXPECT_EQ(QDir(store::backupFolderOf(db)).entryList(QDir::Files | QDir::Hidden), backupsBefore);
}

// An export that cannot be written completely (the size limit stands in for a full disk) keeps
// the earlier export whole and says so; no temporary is left beside it.
TEST(ExportCsv, AFailedExportKeepsTheEarlierFile)
{
    testsupport::TempWorkDir dir;
    store::TaF taf;
    taf.Letrehoz(taf.PluT, u("PLU"), QString());
    taf.PluT.open();
    const QString path = dir.file(u("lista.csv"));
    testsupport::writeAll(path, rowsFile(300));
    ASSERT_TRUE(importCsvFile(taf.PluT, path, false).ok);
    const QString out = dir.file(u("ki.csv"));
    testsupport::writeAll(out, "korabbi export\r\n");
    const QStringList filesBefore = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);

    // Far less than 300 rows.
    const ExportOutcome r = withFileSizeLimit(1024, [&] { return exportCsvFile(taf.PluT, out); });

    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, u("A(z) %1 fájl nem írható: Disk full").arg(QDir::toNativeSeparators(out)));
    EXPECT_EQ(testsupport::readAll(out), QByteArray("korabbi export\r\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), filesBefore);
}
#endif

// A table of three PLUs, in the export form, so that the same bytes read back count as unchanged.
struct ShopTable {
    testsupport::TempWorkDir dir;
    store::TaF taf;
    QString path = dir.file(u("lista.csv"));

    ShopTable()
    {
        taf.Letrehoz(taf.PluT, u("PLU"), QString());
        taf.PluT.open();
        testsupport::writeAll(path, base());
        const ImportOutcome r = importCsvFile(taf.PluT, path, false);
        EXPECT_TRUE(r.ok && r.written) << r.message.toStdString();
    }
    static QByteArray base() { return header() + row1() + row2() + row3(); }
    static QByteArray header() { return "PluSz;nev;afa;gyujto;EAN;ar;pd\r\n"; }
    static QByteArray row1() { return "1;Kés;A;1;5998877665544;1500;3\r\n"; }
    static QByteArray row2() { return "2;Villa;B;2;;0;0\r\n"; }
    static QByteArray row3() { return "3;Kanál;C;12;;9999999;2\r\n"; }
};

TEST(ImportCsvFile, CountsUnchangedRowsAndWritesNothingForThem)
{
    ShopTable shop;
    const QByteArray stored = testsupport::readAll(u("PLU.db"));
    // The table exported and read back, once as the same file and once in the export form.
    const QString exported = shop.dir.file(u("ki.csv"));
    ASSERT_TRUE(exportCsvFile(shop.taf.PluT, exported).ok);
    for (const QString& path : {shop.path, exported}) {
        for (bool replace : {false, true}) {
            const ImportOutcome r = importCsvFile(shop.taf.PluT, path, replace);
            ASSERT_TRUE(r.ok) << r.message.toStdString();
            EXPECT_FALSE(r.written);
            EXPECT_EQ(r.message, replace ? u("3 PLU betöltve: 0 új, 0 módosítva, 3 változatlan, 0 törölve. A PLU tábla nem változott.")
                                         : u("3 PLU betöltve: 0 új, 0 módosítva, 3 változatlan. A PLU tábla nem változott."));
        }
    }
    EXPECT_EQ(testsupport::readAll(u("PLU.db")), stored);
}

TEST(ImportCsvFile, AChangeInAnyOneFieldCountsAsChanged)
{
    struct Case {
        const char* what;
        const char* row1;
    };
    const Case cases[] = {
        {"name", "1;Kés2;A;1;5998877665544;1500;3"},
        {"name's letter case", "1;kés;A;1;5998877665544;1500;3"},
        {"VAT class", "1;Kés;B;1;5998877665544;1500;3"},
        {"department", "1;Kés;A;2;5998877665544;1500;3"},
        {"barcode", "1;Kés;A;1;5998877665545;1500;3"},
        {"barcode removed", "1;Kés;A;1;;1500;3"},
        {"price", "1;Kés;A;1;5998877665544;1501;3"},
        {"decimal places", "1;Kés;A;1;5998877665544;1500;0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShopTable shop;
        testsupport::writeAll(shop.path, ShopTable::header() + c.row1 + "\r\n" + ShopTable::row2() + ShopTable::row3());
        const ImportPlan plan = planImport(shop.taf.PluT, shop.path);
        ASSERT_TRUE(plan.ok) << plan.message.toStdString();
        EXPECT_EQ(plan.changed, 1);
        EXPECT_EQ(plan.unchanged, 2);
        const ImportOutcome r = applyImport(shop.taf.PluT, plan, shop.path, false);
        EXPECT_TRUE(r.written);
        EXPECT_EQ(r.message, u("3 PLU betöltve: 0 új, 1 módosítva, 2 változatlan."));
        // Once written, the same file matches.
        EXPECT_FALSE(importCsvFile(shop.taf.PluT, shop.path, false).written);
    }
}

TEST(ImportCsvFile, PlanCountsEachWayBeforeWriting)
{
    ShopTable shop;
    const QByteArray stored = testsupport::readAll(u("PLU.db"));
    // 1 unchanged, 2 changed, 3 missing from the file, 4 and 5 new.
    testsupport::writeAll(shop.path, ShopTable::header() + ShopTable::row1() + "2;Villa;B;2;;10;0\r\n"
                                         "4;Tál;A;1;;1;0\r\n5;Bögre;A;1;;1;0\r\n");
    const ImportPlan plan = planImport(shop.taf.PluT, shop.path);
    ASSERT_TRUE(plan.ok);
    EXPECT_EQ(plan.rowCount(), 4);
    EXPECT_EQ(std::tie(plan.added, plan.changed, plan.unchanged, plan.removedByReplace),
              std::make_tuple(2, 1, 1, 1));
    EXPECT_TRUE(plan.changesTable(false));
    EXPECT_EQ(testsupport::readAll(u("PLU.db")), stored);

    const ImportOutcome r = applyImport(shop.taf.PluT, plan, shop.path, true);
    EXPECT_EQ(r.message, u("4 PLU betöltve: 2 új, 1 módosítva, 1 változatlan, 1 törölve."));
    EXPECT_EQ(shop.taf.PluT.recordCount(), 4);

    // Only removals: merging changes nothing, replacing does.
    testsupport::writeAll(shop.path, ShopTable::header() + ShopTable::row1());
    const ImportPlan fewer = planImport(shop.taf.PluT, shop.path);
    EXPECT_FALSE(fewer.changesTable(false));
    EXPECT_TRUE(fewer.changesTable(true));
    EXPECT_EQ(fewer.removedByReplace, 3);

    // A bad file is refused by the plan, with its rows listed.
    testsupport::writeAll(shop.path, ShopTable::header() + "x;a;A;1;;1;0\r\n");
    const ImportPlan bad = planImport(shop.taf.PluT, shop.path);
    EXPECT_FALSE(bad.ok);
    EXPECT_TRUE(bad.details.startsWith(u("2. sor:"))) << bad.details.toStdString();
}

// Cells a spreadsheet would evaluate are written with a leading apostrophe, and import takes it
// back: export then import is exact, also for names that begin with apostrophes themselves.
TEST(ExportCsv, FormulasAreGuardedAndReadBackExactly)
{
    struct Case {
        const char* name;
        const char* written;   // the cell as the file holds it
    };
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
    std::vector<std::array<QString, ColumnCount>> records;
    for (const Case& c : cases)
        records.push_back(cells(QByteArray::number(qsizetype(records.size()) + 1).constData(), c.name, "1", "1", "", "0", "0"));
    const QByteArray bytes = exportCsv(records);
    const QStringList lines = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
    const ImportData d = readPluCsv(bytes);
    ASSERT_TRUE(d.errors.empty()) << errorReport(d.errors).toStdString();
    ASSERT_EQ(d.rows.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(lines[qsizetype(i) + 1].section(u';', 1, -6), u(cases[i].written)) << cases[i].name;
        EXPECT_EQ(d.rows[i].nev, u(cases[i].name));
    }
    // A hand-made file in the spreadsheet's own convention reads as the spreadsheet shows it.
    EXPECT_EQ(unguardFormula(u("'=1")), u("=1"));
    EXPECT_EQ(unguardFormula(u("'1")), u("'1"));
}

TEST(ExportCsv, ReadsBackUnchanged)
{
    const std::vector<std::array<QString, ColumnCount>> records = {
        cells("1", "Kés; \"nagy\"", "1", "12", "5998877665544", "1500", "3"),
        cells("8179", " Ödön ", "5", "1", "", "0", "0"),
    };
    const QByteArray bytes = exportCsv(records);
    EXPECT_TRUE(bytes.startsWith("\xef\xbb\xbfPLU sz.;N\xc3\xa9v;\xc3\x81" "FA;Gy\xc3\xbcjt\xc5\x91;\xc3\x81r;Vonalk\xc3\xb3" "d;Tiz.p.\r\n"));
    const ImportData d = readPluCsv(bytes);
    ASSERT_TRUE(d.errors.empty()) << errorReport(d.errors).toStdString();
    ASSERT_EQ(d.rows.size(), 2u);
    EXPECT_EQ(d.rows[0].nev, u("Kés; \"nagy\""));
    EXPECT_EQ(d.rows[0].ean, u("5998877665544"));
    EXPECT_EQ(d.rows[0].gyujto, 12);
    EXPECT_EQ(d.rows[1].nev, u(" Ödön "));
    EXPECT_EQ(d.rows[1].pluSz, 8179);
    EXPECT_EQ(d.rows[1].afa, 5);
    const paradox::Record rec = toRecord(d.rows[1]);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(rec[ColEan]));   // no barcode stores null
    EXPECT_EQ(std::get<double>(rec[ColAr]), 0.0);
}

} // namespace
