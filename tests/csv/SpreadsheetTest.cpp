/*
 * Feeds .xlsx and .ods bytes to readPluFile and importCsvFile and compares the rows, the error
 * texts and the table file afterwards. The input is either a fixture read from disk or an archive
 * assembled in memory, where odsRow and odsWith, or xlsxWith, produce the XML and makeZip packs
 * it. refusedFiles is the shared list of bad inputs: one test gives it to the parser alone,
 * another runs it through the whole import against a filled table. Expected reasons are fragments
 * of the Hungarian messages, so rewording a message breaks these tests.
 */
#include "Spreadsheet.h"
#include "PluCsv.h"
#include "TableCsv.h"

#include "TempDir.h"
#include "ZipWriter.h"
#include "store/aU.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace plucsv;
using ziptest::makeZip;
using ziptest::ZipMember;

namespace {

QString u(const char* s)
{
    return QString::fromUtf8(s);
}

QByteArray fixture(const char* name)
{
    // The macro is joined to the slash at compile time, so it has to expand to a string literal. A
    // file that does not open is only recorded as a failure, and the test goes on with empty
    // bytes.
    QFile f(QStringLiteral(SPREADSHEET_FIXTURES "/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// The table XML goes in unescaped, so a caller can pass any markup. The mime argument lets a case
// declare another document type around the same content.
QByteArray odsWith(const QByteArray& tableXml,
                   const QByteArray& mime = "application/vnd.oasis.opendocument.spreadsheet")
{
    const QByteArray content =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>"
        "<table:table table:name=\"a\">"
        + tableXml + "</table:table></office:spreadsheet></office:body></office:document-content>";
    // The 0 stores the mimetype member without compression; content.xml takes the default method,
    // deflate.
    return makeZip({{u("mimetype"), mime, 0}, {u("content.xml"), content}});
}

// Cell text is not escaped, which lets a case smuggle a second paragraph into a name. rowAttrs is
// glued to the tag name and must begin with a space.
QByteArray odsRow(const QList<QByteArray>& cells, const QByteArray& rowAttrs = {})
{
    QByteArray row = "<table:table-row" + rowAttrs + ">";
    for (const QByteArray& c : cells) {
        bool number = false;
        // A cell becomes a number only if the whole text parses as an integer: "1" is written as a
        // float cell, while "A" and the empty text become string cells.
        c.toLongLong(&number);
        row += number
            ? "<table:table-cell office:value-type=\"float\" office:value=\"" + c + "\"><text:p>" + c
                + "</text:p></table:table-cell>"
            : "<table:table-cell office:value-type=\"string\"><text:p>" + c + "</text:p></table:table-cell>";
    }
    return row + "</table:table-row>";
}

// The case with a cell beyond the last column chops 18 characters off this, the length of the
// closing row tag, to append cells to the same row: 7 + 300 + 1 = 308 columns against a limit of
// 256.
const QByteArray kOdsHeader = odsRow({"PluSz", "nev", "afa", "gyujto", "EAN", "ar", "pd"});

// An .xlsx with shared strings, as Excel writes it (openpyxl writes inline strings).
QByteArray xlsxWith(const QByteArray& sheetData, const QByteArray& sharedStrings)
{
    const QByteArray ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    const QByteArray rel = "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"";
    // Lista is the first sheet in the workbook, but its relationship is listed second and its part
    // comes after the empty b.xml in the archive. Only following rId7 reaches the data. Its target
    // is absolute while the others are relative, so both forms must resolve.
    return makeZip({
        {u("_rels/.rels"),
         "<Relationships " + rel
             + "><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
               "officeDocument/2006/relationships/officeDocument\" "
               "Target=\"xl/workbook.xml\"/></Relationships>"},
        {u("xl/workbook.xml"),
         "<workbook " + ns
             + "><sheets><sheet name=\"Lista\" sheetId=\"1\" r:id=\"rId7\"/>"
               "<sheet name=\"B\" sheetId=\"2\" r:id=\"rId8\"/></sheets></workbook>"},
        {u("xl/_rels/workbook.xml.rels"),
         "<Relationships " + rel
             + "><Relationship Id=\"rId8\" Type=\"x/worksheet\" Target=\"worksheets/b.xml\"/>"
               "<Relationship Id=\"rId7\" Type=\"x/worksheet\" Target=\"/xl/worksheets/lista.xml\"/>"
               "<Relationship Id=\"rId9\" Type=\"x/sharedStrings\" "
               "Target=\"sharedStrings.xml\"/></Relationships>"},
        {u("xl/sharedStrings.xml"), "<sst " + ns + ">" + sharedStrings + "</sst>"},
        {u("xl/worksheets/b.xml"), "<worksheet " + ns + "><sheetData/></worksheet>"},
        {u("xl/worksheets/lista.xml"),
         "<worksheet " + ns + "><sheetData>" + sheetData + "</sheetData></worksheet>"},
    });
}

// line is the sheet's own row number, counted from 1 with the header, and afa is the number behind
// the letter: "B" in the sheet is expected as 2.
struct Expected {
    int line;
    qint32 plu;
    const char* nev;
    qint32 afa, gyujto;
    const char* ean;
    qint32 ar, pd;
};

// The ASSERT macros leave only this helper, so a calling test continues after a failure here.
void expectRows(const ImportData& d, const std::vector<Expected>& rows, const char* what)
{
    ASSERT_TRUE(d.errors.empty()) << what << ": " << errorReport(d.errors).toStdString();
    // Must hold before the loop, which indexes d.rows by the expected count.
    ASSERT_EQ(d.rows.size(), rows.size()) << what;
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(testing::Message() << what << " row " << i);
        const PluRow& r = d.rows[i];
        EXPECT_EQ(r.line, rows[i].line);
        EXPECT_EQ(r.pluSz, rows[i].plu);
        EXPECT_EQ(r.nev, u(rows[i].nev));
        EXPECT_EQ(r.afa, rows[i].afa);
        EXPECT_EQ(r.gyujto, rows[i].gyujto);
        EXPECT_EQ(r.ean, u(rows[i].ean));
        EXPECT_EQ(r.ar, rows[i].ar);
        EXPECT_EQ(r.pd, rows[i].pd);
    }
}

// Files an office suite's library wrote (tests/fixtures/spreadsheets/make.py): the first sheet,
// numbers as stored, text as it is, blank rows, other columns and sheets and notes ignored.
TEST(Spreadsheet, ReadsTheFirstSheetOfFilesOfficeWritersMade)
{
    const std::vector<Expected> xlsx = {
        {2, 1, "Őszibarack édes", 1, 1, "5998877665544", 1250, 0},
        {3, 2, "Kés  nagy", 2, 12, "0012345678905", 9999999, 3},
        {5, 8179, "=nem képlet", 5, 2, "", 0, 2},
    };
    std::vector<Expected> ods = xlsx;
    // The repeat count has to be added to the line number: row 3, then 3 blank rows, puts the next
    // one at 7.
    ods[2].line = 7; // three blank rows written as one repeated row
    expectRows(readPluFile(fixture("lista.xlsx")), xlsx, "lista.xlsx");
    expectRows(readPluFile(fixture("lista.ods")), ods, "lista.ods");

    // Shared strings, rich text runs, phonetic runs left out, the _xHHHH_ escape, cells without
    // a reference, numbers in exponent form, a formula's cached value.
    const QByteArray sheet = "<row r=\"1\"><c t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c><c "
                             "t=\"s\"><v>2</v></c><c t=\"s\"><v>3</v></c>"
                             "<c t=\"s\"><v>4</v></c><c t=\"s\"><v>5</v></c><c t=\"s\"><v>6</v></c></row>"
                             "<row r=\"3\"><c r=\"A3\"><v>4.2E1</v></c><c r=\"B3\" t=\"s\"><v>7</v></c><c "
                             "r=\"C3\" t=\"str\"><f>\"B\"</f><v>B</v></c>"
                             "<c r=\"D3\"><f>1+1</f><v>2</v></c><c r=\"E3\"><v>5.998877665544E+12</v></c><c "
                             "r=\"F3\"><v>1500.0</v></c><c r=\"G3\"><v>1</v></c></row>";
    // The last string has index 7 and is the name in row 3: the runs "Ken" and "yér " join with
    // the blank kept, the phonetic x is dropped and _x0041_ turns into A, giving "Kenyér A".
    const QByteArray strings =
        "<si><t>PluSz</t></si><si><t>nev</t></si><si><t>afa</t></si><si><t>gyujto</t></si><si><t>EAN</t></si>"
        "<si><t>ar</t></si><si><t>pd</t></si>"
        "<si><r><rPr><b/></rPr><t>Ken</t></r><r><t xml:space=\"preserve\">yér "
        "</t></r><rPh><t>x</t></rPh><t>_x0041_</t></si>";
    // 4.2E1 is read as 42, 5.998877665544E+12 as the thirteen digits of the barcode and 1500.0 as
    // 1500. The line is 3 from the row's r attribute, although it is the second row element.
    expectRows(readPluFile(xlsxWith(sheet, strings)), {{3, 42, "Kenyér A", 2, 2, "5998877665544", 1500, 1}},
               "shared strings");
}

// Rows are checked by the CSV's rules and named by the sheet's row numbers.
TEST(Spreadsheet, BadRowsAreNamedByTheSheetsRowNumbers)
{
    const ImportData d = readPluFile(fixture("hibas.xlsx"));
    // Fatal, because the checks below index both errors. Row 3 has 12.5 where the limits are 1 and
    // 12; row 4 repeats a PLU, and the later row is the one reported, pointing back to row 2.
    ASSERT_EQ(d.errors.size(), 2u) << errorReport(d.errors).toStdString();
    EXPECT_EQ(d.errors[0].line, 3);
    EXPECT_TRUE(d.errors[0].reason.contains(u("1 és 12"))) << d.errors[0].reason.toStdString();
    EXPECT_TRUE(d.errors[0].reason.contains(u("nem „12.5”"))) << d.errors[0].reason.toStdString();
    EXPECT_EQ(d.errors[1].line, 4);
    EXPECT_TRUE(d.errors[1].reason.contains(u("már szerepel a(z) 2. sorban")))
        << d.errors[1].reason.toStdString();
}

// Zeros deflate to a tiny fraction of their length, so a huge member still makes a small archive.
QByteArray zeros(qsizetype n)
{
    return QByteArray(n, '\0');
}

// says is a UTF-8 fragment that must occur somewhere in the reported text; what only labels a
// failure.
struct Refused {
    const char* what;
    QByteArray bytes;
    const char* says;
};

// Builds the list anew at each call, deflating 48 MiB of zeros on the way.
std::vector<Refused> refusedFiles()
{
    const QByteArray good = fixture("lista.ods");
    // After name and data, a member's values are method, flags, claimed size and wrong CRC; a
    // claimed size of -1 means the true one. So 8, 0, 1000 is a deflated member whose headers say
    // 1000 bytes. The first bomb is honest, 41943040 bytes against 33554432, and can be refused
    // from the directory; the second is 8388608 bytes claiming 1000 and shows only while
    // inflating.
    std::vector<Refused> r = {
        {"a zip bomb by its directory", makeZip({{u("content.xml"), zeros(40 * 1024 * 1024)}}),
         "legfeljebb 33554432"},
        {"a zip bomb that lies about its size",
         makeZip({{u("content.xml"), zeros(8 * 1024 * 1024), 8, 0, 1000}}),
         "nagyobb, mint amit a tartalomjegyzék mond"},
        {"a member shorter than its directory says", makeZip({{u("content.xml"), "<a/>", 8, 0, 1000}}),
         "nem bontható ki"},
        {"a wrong CRC", makeZip({{u("content.xml"), "<a/>", 8, 0, -1, true}}), "ellenőrzőösszege hibás"},
        {"encrypted", makeZip({{u("content.xml"), "<a/>", 8, 1}}), "jelszóval védett"},
        {"an unknown method", makeZip({{u("content.xml"), "<a/>", 12}}), "ismeretlen tömörítésű (12)"},
        {"cut short", good.left(good.size() / 2), "nincs ZIP tartalomjegyzék"},
        {"no spreadsheet inside", makeZip({{u("readme.txt"), "hello"}}), "nem .xlsx vagy .ods"},
        {"a text document", odsWith({}, "application/vnd.oasis.opendocument.text"), "nem táblázat"},
        {"broken XML", makeZip({{u("content.xml"), "<office:document-content><a></b>"}}), "XML hiba"},
        {"old Excel or encrypted Office file", QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") + zeros(600),
         ".xls"},
        {"an xlsx without its sheet", makeZip({{u("xl/workbook.xml"), "<workbook/>"}}), "nincs munkalap"},
        {"a row repeated a million times",
         odsWith(kOdsHeader
                 + odsRow({"1", "a", "A", "1", "", "1", "0"}, " table:number-rows-repeated=\"1000000\"")),
         "több mint 8179 PLU sor"},
        {"a C1 control character through the escape",
         xlsxWith("<row r=\"1\"><c t=\"inlineStr\"><is><t>PluSz</t></is></c><c "
                  "t=\"inlineStr\"><is><t>nev</t></is></c>"
                  "<c t=\"inlineStr\"><is><t>afa</t></is></c><c t=\"inlineStr\"><is><t>gyujto</t></is></c>"
                  "<c t=\"inlineStr\"><is><t>EAN</t></is></c><c t=\"inlineStr\"><is><t>ar</t></is></c>"
                  "<c t=\"inlineStr\"><is><t>pd</t></is></c></row>"
                  "<row r=\"2\"><c><v>1</v></c><c t=\"inlineStr\"><is><t>al_x0090_ma</t></is></c><c "
                  "t=\"inlineStr\"><is><t>A</t></is>"
                  "</c><c><v>1</v></c><c/><c><v>1</v></c><c><v>0</v></c></row>",
                  {}),
         "vezérlőkaraktert tartalmaz (U+0090)"},
        {"two paragraphs in a name",
         odsWith(kOdsHeader + odsRow({"1", "al</text:p><text:p>ma", "A", "1", "", "1", "0"})),
         "vezérlőkaraktert tartalmaz (soremelés)"},
        {"a filled cell beyond the last column",
         odsWith(kOdsHeader.chopped(18)
                 + "<table:table-cell table:number-columns-repeated=\"300\"/>"
                   "<table:table-cell office:value-type=\"string\"><text:p>x</text:p></table:table-cell>"
                   "</table:table-row>"),
         "több mint 256 mező"},
    };
    r.push_back({"too many members",
                 [] {
                     std::vector<ZipMember> many;
                     // Empty stored members keep the archive small, so the case is about the count
                     // alone.
                     for (int i = 0; i < 5000; ++i)
                         many.push_back({QStringLiteral("m%1").arg(i), {}, 0});
                     return makeZip(many);
                 }(),
                 "5000 tag"});
    return r;
}

TEST(Spreadsheet, DamagedAndHostileFilesAreRefusedWithAReason)
{
    for (const Refused& c : refusedFiles()) {
        const ImportData d = readPluFile(c.bytes);
        ASSERT_FALSE(d.errors.empty()) << c.what;
        // A file is taken whole or not at all: no rows may come back beside an error.
        EXPECT_TRUE(d.rows.empty()) << c.what;
        EXPECT_TRUE(errorReport(d.errors).contains(u(c.says)))
            << c.what << ": " << errorReport(d.errors).toStdString();
    }
}

// Through the import as the window and plutool run it: a refused file names itself and leaves
// PLU.db byte for byte; a good one is imported.
TEST(Spreadsheet, ARefusedFileLeavesTheTableByteForByte)
{
    // Declared before the table object, so it is destroyed after it.
    testsupport::TempWorkDir dir;
    store::TaF taf;
    taf.Letrehoz(taf.PluT, u("PLU"), QString());
    taf.PluT.open();
    const QString good = dir.file(u("lista.xlsx"));
    testsupport::writeAll(good, fixture("lista.xlsx"));
    const ImportOutcome first = importCsvFile(taf.PluT, good, false);
    ASSERT_TRUE(first.ok) << first.message.toStdString();
    EXPECT_EQ(first.message, u("3 PLU betöltve: 3 új, 0 módosítva, 0 változatlan."));
    // Taken with three PLUs already in the table, so a refused import that cleared or replaced
    // rows would show.
    const QByteArray db = testsupport::readAll(taf.PluT.filePath());

    std::vector<Refused> cases = refusedFiles();
    // This workbook opens properly and is refused for its rows, so the row check is covered as
    // well as the file reader.
    cases.push_back({"bad rows", fixture("hibas.xlsx"), "Hibás sorok: 2"});
    for (const Refused& c : cases) {
        // Every case gets the .ods name, even those holding an .xlsx, so the format has to be
        // recognised from the bytes.
        const QString path = dir.file(u("rossz.ods"));
        testsupport::writeAll(path, c.bytes);
        // Replacing is tried too, since it must not remove rows before the file has been accepted.
        for (bool replace : {false, true}) {
            const ImportOutcome r = importCsvFile(taf.PluT, path, replace);
            EXPECT_FALSE(r.ok) << c.what;
            EXPECT_TRUE(r.message.startsWith(u("A(z) %1 fájl").arg(QDir::toNativeSeparators(path))))
                << r.message.toStdString();
            // Joined because the reason may stand in the message or in the details.
            EXPECT_TRUE((r.message + r.details).contains(u(c.says)))
                << c.what << ": " << r.message.toStdString();
            EXPECT_EQ(testsupport::readAll(taf.PluT.filePath()), db) << c.what;
        }
    }
    // The same list from the .ods changes nothing.
    const QString ods = dir.file(u("lista.ods"));
    testsupport::writeAll(ods, fixture("lista.ods"));
    // The third PLU stands in row 7 here and in row 5 of the .xlsx; the row number must not count
    // as a change, even when replacing.
    const ImportOutcome same = importCsvFile(taf.PluT, ods, true);
    EXPECT_TRUE(same.ok && !same.written) << same.message.toStdString();
}

} // namespace
