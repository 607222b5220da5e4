// plutool labels and pricelist as a user runs them, around real uploads to the register
// simulator; the PDFs are read by the independent reader.
#include "PdfReader.h"
#include "TempDir.h"

#include <QProcess>

#include <gtest/gtest.h>

using documentstest::decodedEans;
using documentstest::pdfText;
using testsupport::writeAll;

namespace {

// The status is the exit code, or -1 when the tool did not start or finish in time and -2 when it
// crashed, so neither passes for a result the tests expect.
struct ToolRun {
    int status = -1;
    QString out, err;
};

// The child inherits the test's current directory, so relative file names in the arguments are
// looked up there.
ToolRun plutool(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(PLUTOOL_PATH), args);
    ToolRun r;
    if (!p.waitForFinished(60000)) {
        // The second wait lets the killed process end before p is destroyed; out and err stay
        // empty.
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// register-sim on the folder's COM1.
class Register {
public:
    // Returns once the simulator has printed READY, so an upload does not start ahead of it. The
    // loop also ends after ten seconds of silence or when the process exits. The check is an
    // EXPECT because ASSERT cannot be used in a constructor.
    explicit Register(const QString& dir)
    {
        sim_.start(QStringLiteral(REGISTER_SIM_PATH),
                   {QStringLiteral("--dir"), dir, QStringLiteral("--memory"),
                    dir + QStringLiteral("/../memory.txt"), QStringLiteral("--baud"),
                    QStringLiteral("57600")});
        QByteArray out;
        while (!out.contains("READY\n") && sim_.waitForReadyRead(10000))
            out += sim_.readAllStandardOutput();
        EXPECT_TRUE(out.contains("READY\n")) << out.toStdString();
    }
    // Waits for the end, so that the next Register on the same folder does not meet the old
    // process.
    ~Register()
    {
        sim_.terminate();
        sim_.waitForFinished(10000);
    }

private:
    QProcess sim_;
};

// A UTF-8 byte order mark and the header row. A hex escape swallows the hex digits that follow it,
// so the literal is split before FA and before d.
const QByteArray kTitles = "\xef\xbb\xbfPLU sz.;N\xc3\xa9v;\xc3\x81"
                           "FA;Gy\xc3\xbcjt\xc5\x91;\xc3\x81r;Vonalk\xc3\xb3"
                           "d;Tiz.p.\r\n";

// Prefixed and sorted for the comparison with decodedEans, so the order of the arguments does not
// matter.
QStringList eans(std::initializer_list<const char*> codes)
{
    QStringList l;
    for (const char* c : codes)
        l << QStringLiteral("EAN-13:") + QLatin1String(c);
    l.sort();
    return l;
}

TEST(LabelsCommand, PendingAndLastUploadFollowTheUploads)
{
    testsupport::TempWorkDir work;
    // The tool works in a subfolder because Register puts memory.txt one level above its folder;
    // that way the file still lies inside the temporary one.
    QDir(work.path()).mkdir(QStringLiteral("w"));
    QDir::setCurrent(work.file(QStringLiteral("w")));
    const QString dir = work.file(QStringLiteral("w"));
    writeAll(dir + QStringLiteral("/a.csv"),
             kTitles
                 + QStringLiteral("1;Őszibarack 1 kg;A;1;899;5990000000016;0\r\n"
                                  "2;Űrcsoki 250 g;B;2;649;5990000000023;0\r\n"
                                  "3;Árvíztűrő;A;1;1299;5990000000030;0\r\n"
                                  "4;Kenyér;A;3;450;5990000000047;0\r\n"
                                  "5;Tojás 10 db;A;3;899;;0\r\n")
                       .toUtf8());
    ASSERT_EQ(plutool({"import", "a.csv"}).status, 0);
    ASSERT_EQ(plutool({"config", "COM1", "57600"}).status, 0);

    // Nothing has been uploaded yet, so there is no last upload to print and the run ends with
    // status 1.
    ToolRun r = plutool({"labels", "last.pdf", "--last-upload"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("utolsó sikeres feltöltés"))) << r.err.toStdString();
    {
        // The simulator lives only for this block and has stopped before the next import.
        Register reg(dir);
        r = plutool({"upload"});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
    }
    // Three price changes.
    writeAll(dir + QStringLiteral("/b.csv"),
             kTitles
                 + QStringLiteral("1;Őszibarack 1 kg;A;1;999;5990000000016;0\r\n"
                                  "3;Árvíztűrő;A;1;1399;5990000000030;0\r\n"
                                  "5;Tojás 10 db;A;3;950;;0\r\n")
                       .toUtf8());
    ASSERT_EQ(plutool({"import", "b.csv"}).status, 0);

    // Three labels from position 3 take 3, 4 and 5 of the ten, so 6 is next.
    r = plutool({"labels", "pending.pdf", "--pending", "--template", "a4-2x5", "--start", "3"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("3 címke, 1 oldal (a4-2x5); a következő szabad hely: 6")))
        << r.out.toStdString();
    // PLU 5 changed too but has no barcode, so three labels give two codes.
    EXPECT_EQ(decodedEans(QStringLiteral("pending.pdf")), eans({"5990000000016", "5990000000030"}));
    QString text = pdfText(QStringLiteral("pending.pdf"));
    for (const char* shown : {"Őszibarack 1 kg", "999 Ft", "Árvíztűrő", "1 399 Ft", "Tojás 10 db", "950 Ft",
                              "95 Ft/db", "999 Ft/kg"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(shown))) << shown;
    // PLU 2 and 4 were not touched by the second import, and the two amounts are prices it
    // replaced.
    for (const char* absent : {"Kenyér", "Űrcsoki", "899 Ft", "1 299 Ft"})
        EXPECT_FALSE(text.contains(QString::fromUtf8(absent))) << absent;

    // The department and range choices narrow the table's list.
    r = plutool({"labels", "dep.pdf", "--department", "1", "--plu", "2-3"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(decodedEans(QStringLiteral("dep.pdf")), eans({"5990000000030"}));

    {
        Register reg(dir);
        r = plutool({"upload"});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
    }
    // The last upload means the three changes, not the five products sent before them. The roll
    // has one label a page, hence three pages.
    r = plutool({"labels", "last.pdf", "--last-upload", "--template", "tekercs-58x40"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("3 címke, 3 oldal"))) << r.out.toStdString();
    EXPECT_EQ(decodedEans(QStringLiteral("last.pdf")), eans({"5990000000016", "5990000000030"}));
    text = pdfText(QStringLiteral("last.pdf"));
    EXPECT_TRUE(text.contains(QStringLiteral("Tojás 10 db")));
    EXPECT_TRUE(text.contains(QStringLiteral("1 399 Ft")));
    EXPECT_FALSE(text.contains(QStringLiteral("Kenyér")));

    // The upload has left nothing pending; an empty choice ends with status 1 and makes no file.
    r = plutool({"labels", "none.pdf", "--pending"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Nincs nyomtatandó termék."))) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(QStringLiteral("none.pdf")));

    r = plutool({"pricelist", "arlista.pdf", "--by-name"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    text = pdfText(QStringLiteral("arlista.pdf"));
    // Both are in department 1, and by PLU Őszibarack (1) would come before Árvíztűrő (3), so this
    // order shows the sort by name.
    EXPECT_LT(text.indexOf(QStringLiteral("Árvíztűrő")), text.indexOf(QStringLiteral("Őszibarack")));
    EXPECT_TRUE(text.contains(QStringLiteral("1/1")));
}

TEST(LabelsCommand, TemplatesAndWrongOptions)
{
    testsupport::TempWorkDir dir;
    ToolRun r = plutool({"labels", "--templates"});
    ASSERT_EQ(r.status, 0);
    QStringList names;
    for (const QString& line : r.out.split(u'\n', Qt::SkipEmptyParts))
        names << line.section(u'\t', 0, 0);
    EXPECT_EQ(names, (QStringList{"a4-3x8", "a4-3x7", "a4-4x10", "a4-2x5", "tekercs-58x40"}));

    const struct {
        QStringList args;
        const char* message;
    } wrong[] = {
        {{"labels"}, "egy PDF fájlnevet vár"},
        {{"labels", "a.pdf", "b.pdf"}, "egy PDF fájlnevet vár"},
        {{"labels", "a.pdf", "--bogus"}, "Ismeretlen kapcsoló: --bogus"},
        {{"labels", "a.pdf", "--template", "a5"}, "Ismeretlen címkeív: a5"},
        {{"labels", "a.pdf", "--start", "25"}, "1 és 24 között"},
        {{"labels", "a.pdf", "--template", "a4-3x7", "--start", "0"}, "1 és 21 között"},
        {{"labels", "a.pdf", "--plu", "9-3"}, "--plu"},
        {{"labels", "a.pdf", "--plu", "8180"}, "--plu"},
        {{"labels", "a.pdf", "--department", "13"}, "gyüjtő"},
        {{"labels", "a.pdf", "--pending", "--last-upload"}, "csak az egyik"},
        {{"labels", "a.pdf", "--start"}, "hiányzik az érték"},
        {{"pricelist"}, "egy PDF fájlnevet vár"},
        {{"pricelist", "a.pdf", "--by-plu"}, "Ismeretlen kapcsoló: --by-plu"},
    };
    // Status 2 marks a wrong command line, against 1 above for a choice without products. The
    // limit in the message for --start follows the template: 24 for the default, 21 for a4-3x7.
    for (const auto& w : wrong) {
        r = plutool(w.args);
        EXPECT_EQ(r.status, 2) << w.args.join(u' ').toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(w.message))) << r.err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("a.pdf"))));
}

} // namespace
