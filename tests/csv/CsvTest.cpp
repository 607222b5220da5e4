// Text decoding by evidence, CSV rows and cells, and quoting on the way out.
#include "Csv.h"
#include "PluCsv.h"

#include <gtest/gtest.h>

using namespace plucsv;

namespace {

// Turns a UTF-8 literal into a QString, so the tables below can hold plain const char* texts.
// Conversion stops at the first NUL, so a text passed through here cannot contain one.
QString u(const char* s)
{
    return QString::fromUtf8(s);
}

TEST(DecodeText, EncodingDecidedOnceByEvidence)
{
    // The field what labels a failed comparison, bytes is the raw file content, and text is the
    // expected result written as UTF-8 in the source.
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* text;
    };
    // The Windows-1250 case works because 0xE9 followed by the letter s is no valid UTF-8
    // sequence, so the whole text is read in the other encoding. The UTF-16 cases give their
    // sizes, 16 and 10, since a plain literal would end at the first NUL. In the little-endian one
    // the bytes 51 01 are U+0151, ő; in the big-endian one D83D DE00 is a surrogate pair that must
    // join into U+1F600.
    const Case cases[] = {
        {"UTF-8", "K\xc3\xa9s \xc5\x91", "Kés ő"},
        {"UTF-8 with BOM", "\xef\xbb\xbfK\xc3\xa9s", "Kés"},
        {"Windows-1250", "K\xe9s \xf5 \x8a", "Kés ő Š"},
        {"ASCII", "abc;1", "abc;1"},
        {"empty", "", ""},
        {"UTF-16 LE with BOM, tabs",
         QByteArray("\xff\xfe"
                    "K\0\xe9\0s\0\t\0\x51\x01\r\0\n\0",
                    16),
         "Kés\tő\r\n"},
        {"UTF-16 BE with BOM",
         QByteArray("\xfe\xff"
                    "\0K\0\xe9\xd8\x3d\xde\x00",
                    10),
         "Ké\U0001F600"},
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
    // A line of 0 means that the fault belongs to the file as a whole and not to one line.
    struct Case {
        const char* what;
        QByteArray bytes;
        int line;
        const char* says;
    };
    // In the first case the bad byte follows "2;k" on the third line, hence byte 4. In the second,
    // 0xFF comes before the valid pair C3 A9, yet that later pair still makes the file count as
    // UTF-8. The fourth shows that a lone CR starts a new line for the count. Literals are split
    // before letters such as d, e and b because a hex escape would swallow them as further digits.
    const Case cases[] = {
        {"UTF-8 with one stray byte",
         "PluSz;nev\r\n1;\xc5\x90szibarack \xc3\xa9"
         "des\r\n2;k\xe9s\r\n",
         3, "nem UTF-8 és nem Windows-1250 szöveg (a sor 4. bájtja: 0xE9)"},
        {"stray byte before the first sound sequence", "a\xff\nb\n\xc3\xa9\n", 1, "(a sor 2. bájtja: 0xFF)"},
        {"BOM, then a byte that is not UTF-8",
         "\xef\xbb\xbf"
         "a\r\nb\xe9\r\n",
         2, "(a sor 2. bájtja: 0xE9)"},
        {"a byte Windows-1250 lacks",
         "a;b\rc\x90"
         "d",
         2, "(a sor 2. bájtja: 0x90)"},
        {"UTF-16 of an odd length",
         "\xff\xfe"
         "a\0b",
         0, "páratlan számú bájt"},
        {"UTF-16 with a lone surrogate",
         QByteArray("\xff\xfe"
                    "a\0\n\0\x00\xd8x\0",
                    10),
         2, "U+D800"},
    };
    for (const Case& c : cases) {
        const DecodedText d = decodeText(c.bytes);
        EXPECT_EQ(d.errorLine, c.line) << c.what;
        EXPECT_TRUE(d.error.contains(u(c.says))) << c.what << ": " << d.error.toStdString();
        // A refused file must give no partial text, so a caller cannot go on with the part before
        // the bad byte.
        EXPECT_TRUE(d.text.isEmpty()) << c.what;
    }
    // Through the import the refusal names the line, and no header fault stands in for it.
    const ImportData imported = readPluCsv("PLU sz.;N\xc3\xa9v;\xc3\x81"
                                           "FA;Gy\xc3\xbcjt\xc5\x91;\xc3\x81r;Vonalk\xc3\xb3"
                                           "d;Tiz.p.\r\n"
                                           "1;\xc5\x90szibarack \xc3\xa9"
                                           "des;A;1;100;;0\r\n2;K\xe9s;A;1;100;;0\r\n");
    ASSERT_EQ(imported.errors.size(), 1u);
    EXPECT_EQ(imported.errors[0].line, 3);
    // The wording starts with "a sor" here, because the import reports the fault as belonging to a
    // line.
    EXPECT_TRUE(imported.errors[0].reason.startsWith(u("a sor nem UTF-8 és nem Windows-1250 szöveg")))
        << imported.errors[0].reason.toStdString();
    EXPECT_TRUE(imported.rows.empty());
}

TEST(ParseCsv, RowsCellsAndLines)
{
    // Each expected row is a pair: the line of the file where the row starts, counted from 1, and
    // its cells.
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
        {"quotes hold separators and quotes",
         "\"a;b\";\"say \"\"hi\"\"\";\"\"",
         ';',
         {{1, {"a;b", "say \"hi\"", ""}}}},
        {"line end inside quotes keeps lines counted",
         "\"x\r\ny\";1\r\nz;2\r\n",
         ';',
         {{1, {"x\r\ny", "1"}}, {3, {"z", "2"}}}},
        {"empty cells", ";a;;", ';', {{1, {"", "a", "", ""}}}},
        {"blank and separator-only lines skipped",
         "a;b\r\n\r\n;;\r\nc;d\r\n",
         ';',
         {{1, {"a", "b"}}, {4, {"c", "d"}}}},
        {"quote inside an unquoted cell is text", "a\"b;c", ';', {{1, {"a\"b", "c"}}}},
        {"spaces kept", " a ; b ", ';', {{1, {" a ", " b "}}}},
    };
    for (const Case& c : cases) {
        const std::vector<CsvRow> rows = parseCsv(u(c.text), QLatin1Char(c.sep));
        // The sizes must agree before the loop, which uses one index for both lists.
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
    // 100000 separators would make 100001 cells. The row is cut at kMaxCells and returned with an
    // error, not skipped like a short separator-only line, and the next row parses normally.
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
    // A comma needs no quotes while the separator is a semicolon; what must be quoted depends on
    // the separator passed in.
    EXPECT_EQ(csvCell(u("a,b"), u';'), u("a,b"));
}

} // namespace
