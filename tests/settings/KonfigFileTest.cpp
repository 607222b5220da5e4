/*
 * Checks how the one-line connection file KONFIG.TXT is created, read, taken apart and rewritten,
 * down to the exact bytes and error texts. The functions that touch the file take no path, so each
 * test first makes a TempWorkDir and then looks for the file in that folder. Text goes through two
 * steps: the first line is read from the bytes, then its second tab field is cut at the colons
 * into port and speed. Failure cases also check what is left on disk, because a failed call must
 * not destroy what was there.
 */
#include "settings/KonfigFile.h"

#include "ErrorOf.h"
#include "TempDir.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace settings;
using testsupport::errorOf;
using testsupport::readAll;
using testsupport::writeAll;

namespace {

const QString kFile = QStringLiteral("KONFIG.TXT");
// 36 characters and CRLF, 38 bytes in all; CreatesTheDefaultFile checks both numbers.
const QByteArray kDefaultBytes = "$1\tCOM1:9600:MUX0:1\t5\tTarvo Ilo Vand\r\n";

struct KivagCase {
    const char* text;
    char separator;
    int field;
    const char* expected;
};

TEST(Kivag, FieldsByNumber)
{
    const char* line = "$1\tCOM3:19200:MUX0:1\t5\tTarvo Ilo Vand";
    // Fields count from 1. A number outside the line, such as 0, 5 or -1 on a line of four fields,
    // gives an empty text just like an empty field, so a caller cannot tell the two apart.
    const KivagCase cases[] = {
        {line, '\t', 1, "$1"},
        {line, '\t', 2, "COM3:19200:MUX0:1"},
        {line, '\t', 4, "Tarvo Ilo Vand"},
        {line, '\t', 0, ""},
        {line, '\t', 5, ""},
        {line, '\t', -1, ""},
        {"COM3:19200:MUX0:1", ':', 1, "COM3"},
        {"COM3:19200:MUX0:1", ':', 2, "19200"},
        {"\tCOM2\tx", '\t', 1, ""},
        {"\tCOM2\tx", '\t', 2, "COM2"},
        {"a\t\tb", '\t', 2, ""},
        {"a\t\tb", '\t', 3, "b"},
        {"a\t", '\t', 2, ""},
        {"", '\t', 1, ""},
        {" a \"b\" ", '\t', 1, " a \"b\" "}, // no trimming, no quotes
    };
    for (const KivagCase& c : cases)
        EXPECT_EQ(kivag(QString::fromUtf8(c.text), QLatin1Char(c.separator), c.field),
                  QString::fromUtf8(c.expected))
            << c.text << " / " << int(c.separator) << " / " << c.field;
}

TEST(PortSpeed, FromLine)
{
    struct Case {
        const char* line;
        const char* port;
        const char* speed;
    };
    // The port and speed are the first two colon parts of tab field 2. Without a tab the whole
    // text is field 1, so both come back empty even when it looks like a port and a speed.
    const Case cases[] = {
        {"$1\tCOM3:19200:MUX0:1\t5\tTarvo Ilo Vand", "COM3", "19200"},
        {"", "", ""},
        {"COM3:9600 without any tab", "", ""},
        {"$1\tCOM3", "COM3", ""},
        {"$1\tCOM3:96:00:MUX0:1\t5\tx", "COM3", "96"},
        // A file with LF line ends reads as one long line; field 2 still lies before the first LF.
        {"$1\tCOM2:28800:MUX0:1\t5\tTarvo Ilo Vand\n$1\tCOM9:1:MUX0:1\t5\tx\n", "COM2", "28800"},
    };
    for (const Case& c : cases) {
        const PortSpeed ps = portSpeedOf(QString::fromUtf8(c.line));
        EXPECT_EQ(ps.port, QString::fromUtf8(c.port)) << c.line;
        EXPECT_EQ(ps.speed, QString::fromUtf8(c.speed)) << c.line;
    }
}

TEST(EnsureKonfig, CreatesTheDefaultFile)
{
    testsupport::TempWorkDir dir;
    ensureKonfig();
    const QByteArray bytes = readAll(dir.file(kFile));
    EXPECT_EQ(bytes, kDefaultBytes);
    EXPECT_EQ(bytes.size(), 38);
    EXPECT_EQ(defaultKonfigLine().size(), 36);
}

TEST(EnsureKonfig, LeavesAnyExistingFileAlone)
{
    // Existence alone decides, not content: even an empty file stays empty and does not get the
    // default line.
    const QByteArray contents[] = {
        "",
        "\r\n",
        "garbage without line end",
        "$1\tCOM7:57600:MUX0:1\t5\tTarvo Ilo Vand\n", // LF only
        QByteArray("x\x1a\xff\xfe", 4),
    };
    for (const QByteArray& content : contents) {
        // A new folder for each content, so no case sees the file of the one before.
        testsupport::TempWorkDir dir;
        writeAll(dir.file(kFile), content);
        ensureKonfig();
        EXPECT_EQ(readAll(dir.file(kFile)), content);
    }
}

TEST(EnsureKonfig, FailedCreateRemovesNothingThatWasThere)
{
#ifdef _WIN32
    GTEST_SKIP() << "needs a symbolic link; QFile::link makes a shortcut file on Windows";
#endif
    testsupport::TempWorkDir dir;
    // A link into a folder that does not exist: reading says "not found", creating fails too.
    ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("missing/KONFIG.TXT")), dir.file(kFile)));
    EXPECT_EQ(errorOf([] { ensureKonfig(); }), QStringLiteral("File not found"));
    // The link is checked itself, because QFileInfo::exists follows it and would say false for a
    // missing target even while the link is still there.
    EXPECT_TRUE(QFileInfo(dir.file(kFile)).isSymLink());
}

TEST(ReadKonfigLine, FirstLineByTheTextRules)
{
    struct Case {
        QByteArray bytes;
        const char* line;
    };
    // A CR ends the line, with or without an LF, while a lone LF stays in the text. The byte 1A
    // ends the text. The literal holding it is split because "cd" would otherwise be read as more
    // hex digits of the escape.
    const Case cases[] = {
        {kDefaultBytes, "$1\tCOM1:9600:MUX0:1\t5\tTarvo Ilo Vand"},
        {"", ""},
        {"\r\nsecond", ""},
        {"a\nb\r\nc", "a\nb"},
        {"one\rtwo", "one"},
        {"ab\x1a"
         "cd\r\n",
         "ab"},
        {"$1\tCOM\xe1:1\r\n", "$1\tCOMá:1"}, // Windows-1250 á
    };
    for (const Case& c : cases) {
        testsupport::TempWorkDir dir;
        writeAll(dir.file(kFile), c.bytes);
        EXPECT_EQ(readKonfigLine(), QString::fromUtf8(c.line)) << c.bytes.toStdString();
    }
}

TEST(ReadKonfigLine, MissingFile)
{
    testsupport::TempWorkDir dir;
    EXPECT_EQ(errorOf([] { readKonfigLine(); }), QStringLiteral("File not found"));
    // Reading must not create the file; only ensureKonfig puts the default there.
    EXPECT_FALSE(QFile::exists(dir.file(kFile)));
}

TEST(WriteKonfigLine, ReplacesTheWholeFileWithOneLine)
{
    struct Case {
        const char* port;
        const char* speed;
        QByteArray expected;
    };
    // Port and speed are written as given, without any check: "OM3C", "abc" and a single space all
    // go into the line.
    const Case cases[] = {
        {"COM3", "19200", "$1\tCOM3:19200:MUX0:1\t5\tTarvo Ilo Vand\r\n"},
        {"COM1", "9600", kDefaultBytes},
        {"OM3C", "abc", "$1\tOM3C:abc:MUX0:1\t5\tTarvo Ilo Vand\r\n"},
        {"COM2", " ", "$1\tCOM2: :MUX0:1\t5\tTarvo Ilo Vand\r\n"},
    };
    for (const Case& c : cases) {
        testsupport::TempWorkDir dir;
        // The old content is 45 bytes, longer than any expected result, so a write that did not
        // cut the file would leave a visible tail.
        writeAll(dir.file(kFile), "old first line\r\n$1\tCOM9:1:MUX0:1\t5\tx\r\nthird\r\n");
        writeKonfigLine(QString::fromUtf8(c.port), QString::fromUtf8(c.speed));
        EXPECT_EQ(readAll(dir.file(kFile)), c.expected) << c.port;
    }
}

TEST(WriteKonfigLine, ColonInTheSpeedIsWrittenAndReadsBackCut)
{
    testsupport::TempWorkDir dir;
    ensureKonfig();
    writeKonfigLine(QStringLiteral("COM3"), QStringLiteral("96:00"));
    EXPECT_EQ(readAll(dir.file(kFile)), QByteArray("$1\tCOM3:96:00:MUX0:1\t5\tTarvo Ilo Vand\r\n"));
    // Field 2 is now "COM3:96:00:MUX0:1", and its second colon part is only "96": the "00" is lost
    // on reading, though it is in the file.
    const PortSpeed ps = portSpeedOf(readKonfigLine());
    EXPECT_EQ(ps.port, QStringLiteral("COM3"));
    EXPECT_EQ(ps.speed, QStringLiteral("96"));
}

TEST(WriteKonfigLine, Failures)
{
    { // deleted meanwhile: error, and no file appears
        // ensureKonfig is left out on purpose here: writing replaces an existing file and must not
        // create one.
        testsupport::TempWorkDir dir;
        EXPECT_EQ(errorOf([] { writeKonfigLine(QStringLiteral("COM3"), QStringLiteral("9600")); }),
                  QStringLiteral("File not found"));
        EXPECT_FALSE(QFile::exists(dir.file(kFile)));
    }
    { // a text outside Windows-1250 never empties the file
        testsupport::TempWorkDir dir;
        writeAll(dir.file(kFile), kDefaultBytes);
        // U+4E00 has no code in Windows-1250. The conversion must fail before the file is emptied,
        // otherwise the old line would be lost along with the new one.
        const QString err =
            errorOf([] { writeKonfigLine(QStringLiteral("COM3"), QStringLiteral("9\u4e00")); });
        EXPECT_TRUE(err.contains(QStringLiteral("Windows-1250"))) << err.toStdString();
        EXPECT_EQ(readAll(dir.file(kFile)), kDefaultBytes);
    }
    { // readable but not writable (a folder under that name): access denied, nothing changed
        testsupport::TempWorkDir dir;
        // A folder takes the name, so the path exists but cannot be written as a file. The error
        // must differ from the one for a missing file.
        ASSERT_TRUE(QDir(dir.path()).mkdir(kFile));
        EXPECT_EQ(errorOf([] { writeKonfigLine(QStringLiteral("COM3"), QStringLiteral("9600")); }),
                  QStringLiteral("File access denied"));
        EXPECT_TRUE(QFileInfo(dir.file(kFile)).isDir());
    }
}

TEST(WriteKonfigLine, FullDiskIsReported)
{
#ifdef _WIN32
    GTEST_SKIP() << "stands in /dev/full for a full disk; Windows has no such device";
#endif
    {
        testsupport::TempWorkDir dir;
        // Opening /dev/full works and writing to it fails for lack of space, so the error must
        // come from the write or the flush, not from the open. A write whose result went unchecked
        // would pass as a success.
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), dir.file(kFile)));
        EXPECT_EQ(errorOf([] { writeKonfigLine(QStringLiteral("COM3"), QStringLiteral("9600")); }),
                  QStringLiteral("Disk full"));
    }
}

} // namespace
