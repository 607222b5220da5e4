// plutool run as a process in a temporary working directory.
#include "TempDir.h"

#include <QDateTime>
#include <QFile>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <map>

#ifndef _WIN32
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#endif

using testsupport::readAll;
using testsupport::writeAll;

namespace {

// The status starts at -1 and keeps that value when the program is stopped for running too long; a
// crash gives -2. Neither can pass for the 0, 1 or 2 the tests expect.
struct ToolRun {
    int status = -1;
    QString out;
    QString err;
};

// Starts the program, waits up to 60 seconds and then reads both output channels in one go. No
// working directory is set on the process, so it inherits the test's own; that is why tests pass
// bare names such as "in.csv" and look for the results through dir.file().
ToolRun run(const QString& program, const QStringList& args,
            const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.setProcessEnvironment(env);
    p.start();
    ToolRun r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        // Waits again after the kill so that the process has ended before p is destroyed; QProcess
        // complains when it is destroyed with its program still running.
        p.waitForFinished();
        r.err = QStringLiteral("timed out");
        return r;
    }
    // exitCode() means something only after a normal exit, so a crash is mapped to -2 instead of
    // whatever number the system left.
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    // Both channels are decoded as UTF-8, so the accented texts expected below also hold the tool
    // to writing UTF-8.
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

ToolRun plutool(const QStringList& args)
{
    // PLUTOOL_PATH has to be defined by the build as a string literal, because QStringLiteral
    // pastes a prefix onto it at compile time.
    return run(QStringLiteral(PLUTOOL_PATH), args);
}

// The title row in UTF-8, without a byte order mark. The literal is broken after \x81 and \xb3 on
// purpose: a hex escape swallows every hex digit that follows, so "\x81FA" or "\xb3d" in one piece
// would be read as a single oversized character.
const QByteArray kTitles = "PLU sz.;N\xc3\xa9v;\xc3\x81"
                           "FA;Gy\xc3\xbcjt\xc5\x91;\xc3\x81r;Vonalk\xc3\xb3"
                           "d;Tiz.p.\r\n";

// Every PLU number with accented names, in exactly the form export writes.
QByteArray fullListCsv()
{
    // The stems bring in letters outside Latin-1 (ő, ű) and the two characters that force quoting
    // in a CSV cell, the semicolon and the double quote.
    const QString stems[] = {QStringLiteral("Árvíztűrő"),  QStringLiteral("tükörfúrógép"),
                             QStringLiteral("Őszibarack"), QStringLiteral("zsemle \"nagy\""),
                             QStringLiteral("Kés; villa"), QStringLiteral("ÜDÍTŐ")};
    // A fixed seed gives the same prices on each run, so a failure can be repeated.
    QRandomGenerator rng(8179);
    QString text;
    for (int plu = 1; plu <= 8179; ++plu) {
        // 18 characters is the width of the name field. The longest stem has 13, and with a space
        // and a four-digit number it comes to exactly 18, so the number at the end is not cut off
        // and the names stay distinct.
        const QString name = QStringLiteral("%1 %2").arg(stems[plu % 6]).arg(plu).left(18);
        QString cell = name;
        // Such a cell is wrapped in quotes and its inner quotes are doubled: PLU 3 becomes "zsemle
        // ""nagy"" 3". Cells without these characters must stay bare, or the exported bytes would
        // differ.
        if (name.contains(u';') || name.contains(u'"'))
            cell = u'"' + QString(name).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
        // PLUs divisible by 3 have no barcode, which leaves the cell empty. The others count up
        // from 5990000000001, already 13 digits long; the last digit is not worked out as a check
        // digit.
        const QString ean =
            plu % 3 == 0 ? QString() : QString::number(5990000000000LL + plu).rightJustified(13, u'0');
        // The values stay inside the ranges import takes: VAT group 1 to 5, department 1 to 12,
        // price 0 to 9999999 (the bound itself is excluded), decimals 0 to 3. PLU 7, for example,
        // gets VAT group 3, department 8 and 3 decimals.
        text += QStringLiteral("%1;%2;%3;%4;%5;%6;%7\r\n")
                    .arg(plu)
                    .arg(cell)
                    .arg(1 + plu % 5)
                    .arg(1 + plu % 12)
                    .arg(rng.bounded(10000000))
                    .arg(ean)
                    .arg(plu % 4);
    }
    // Export starts its file with the UTF-8 byte order mark, so the generated list needs it too
    // for the byte comparison.
    return "\xef\xbb\xbf" + kTitles + text.toUtf8();
}

// Takes the largest list through import and export and compares bytes, not parsed values, so
// quoting, line ends, accents and row order are all checked at once.
TEST(Plutool, ImportExportRoundTripsTheFullList)
{
    testsupport::TempWorkDir dir;
    const QByteArray csv = fullListCsv();
    writeAll(dir.file("in.csv"), csv);
    ToolRun r = plutool({"import", "in.csv"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("8179 PLU betöltve: 8179 új"))) << r.out.toStdString();
    r = plutool({"export", "out.csv"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(readAll(dir.file("out.csv")), csv);

    // Importing the same list again finds every record unchanged and leaves the file alone.
    const QByteArray table = readAll(dir.file("PLU.db"));
    // The time is kept beside the bytes because a rewrite with identical contents would pass the
    // byte comparison; only the time would give it away.
    const QDateTime written = QFileInfo(dir.file("PLU.db")).lastModified();
    // With --replace, PLUs absent from the file would be deleted. out.csv holds the complete list,
    // so the deleted count must be 0 as well.
    r = plutool({"import", "out.csv", "--replace"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(
        r.out.contains(QStringLiteral("8179 PLU betöltve: 0 új, 0 módosítva, 8179 változatlan, 0 törölve. "
                                      "A PLU tábla nem változott.")))
        << r.out.toStdString();
    EXPECT_EQ(plutool({"export", "again.csv"}).status, 0);
    EXPECT_EQ(readAll(dir.file("again.csv")), csv);
    EXPECT_EQ(readAll(dir.file("PLU.db")), table);
    EXPECT_EQ(QFileInfo(dir.file("PLU.db")).lastModified(), written);
}

TEST(Plutool, Windows1250SemicolonFileImports)
{
    testsupport::TempWorkDir dir;
    // The same kinds of cells in Windows-1250 and without a byte order mark: \xf5 is ő and \xfb is
    // ű there. The values are also looser than export's: a lower-case VAT letter, a price written
    // "1 500 Ft" and a barcode of three digits.
    writeAll(dir.file("in.csv"),
             "PLU sz.;N\xe9v;\xc1"
             "FA;Gy\xfcjt\xf5;\xc1r;Vonalk\xf3"
             "d;Tiz.p.\r\n"
             "12;\xc1rv\xedzt\xfbr\xf5;c;3;1 500 Ft;123;2\r\n"
             "3;t\xfck\xf6r;1;1;0;;0\r\n");
    const ToolRun r = plutool({"import", "in.csv"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // The rows were given as PLU 12, then PLU 3. Sorting by name puts Árvíztűrő before tükör, so
    // PLU 12 must come first here although its number is higher.
    const ToolRun list = plutool({"list", "--by-name"});
    ASSERT_EQ(list.status, 0) << list.err.toStdString();
    const QStringList lines = list.out.split(u'\n', Qt::SkipEmptyParts);
    // The title line and two products. This is an ASSERT because the next checks index into the
    // list.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("12\tÁrvíztűrő\t3\t3\t"))) << lines[1].toStdString();
    // The barcode 123 was padded with zeros to 13 digits on import.
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("\t0000000000123\t2"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("3\ttükör\t1\t1\t"))) << lines[2].toStdString();

    ASSERT_EQ(plutool({"article"}).status, 0);
    // ARTICLE.TXT goes by PLU number, so PLU 3 is back in front, and it is written in
    // Windows-1250. Names are filled with spaces to 18 characters: tükör has 5 letters and gets
    // 13, Árvíztűrő has 9 and gets 9. A product without a barcode gets 13 zeros, and "1 500 Ft"
    // has become 1500.
    EXPECT_EQ(readAll(dir.file("ARTICLE.TXT")),
              "#1\r\n#\r\n#\r\n"
              "$00003\tt\xfck\xf6r"
                  + QByteArray(13, ' ')
                  + "\t1\t1\t0000000000000\t0\t0\t0\r\n"
                    "$00012\t\xc1rv\xedzt\xfbr\xf5"
                  + QByteArray(9, ' ') + "\t3\t3\t0000000000123\t1500\t0\t2\r\n");
}

// One wrong row is enough to refuse the whole file, and the message must list each wrong row
// rather than stop at the first.
TEST(Plutool, BadRowsChangeNothingAndAreAllNamed)
{
    testsupport::TempWorkDir dir;
    writeAll(dir.file("good.csv"), kTitles + "1;Alma;A;1;100;;0\r\n2;K\xc3\xb6rte;B;2;200;;0\r\n");
    ASSERT_EQ(plutool({"import", "good.csv"}).status, 0);
    const QByteArray before = readAll(dir.file("PLU.db"));

    writeAll(dir.file("bad.csv"),
             kTitles
                 + "3;Szilva;A;1;100;;0\r\n"
                   "9000;Dinnye;A;1;100;;0\r\n"
                   "4;;A;1;100;;0\r\n"
                   "1;Alma;X;1;100;;0\r\n"
                   "3;Meggy;A;1;100;;0\r\n");
    // The empty string stands for a plain import, so the refusal is tried both when merging and
    // when replacing. The second turn starts from the same table, since the first may not have
    // changed it.
    for (const char* flag : {"", "--replace"}) {
        QStringList args = {"import", "bad.csv"};
        if (*flag)
            args << QString::fromLatin1(flag);
        const ToolRun r = plutool(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.contains(QStringLiteral("nem változott"))) << r.err.toStdString();
        for (const char* line : {"3. sor:", "4. sor:", "5. sor:", "6. sor:"})
            EXPECT_TRUE(r.err.contains(QString::fromLatin1(line))) << line << "\n" << r.err.toStdString();
        // Of two rows with the same PLU, the later one is blamed; the first, valid in itself, must
        // not be named.
        EXPECT_FALSE(r.err.contains(QStringLiteral("2. sor:"))) << r.err.toStdString();
        EXPECT_EQ(readAll(dir.file("PLU.db")), before);
    }
}

TEST(Plutool, ReplaceMakesTheTableTheFile)
{
    testsupport::TempWorkDir dir;
    writeAll(dir.file("a.csv"), kTitles + "1;Alma;A;1;100;;0\r\n2;Dinnye;B;2;200;;0\r\n");
    // Against a.csv this drops PLU 1, changes PLU 2 in VAT group, department, price and decimals,
    // and adds PLU 5. That gives the counts below: 1 new, 1 changed, 0 unchanged, 1 deleted.
    writeAll(dir.file("b.csv"), kTitles + "2;Dinnye;C;3;250;;1\r\n5;Meggy;A;1;50;;0\r\n");
    ASSERT_EQ(plutool({"import", "a.csv"}).status, 0);
    const ToolRun r = plutool({"import", "b.csv", "--replace"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("1 új, 1 módosítva, 0 változatlan, 1 törölve")))
        << r.out.toStdString();
    ASSERT_EQ(plutool({"export", "c.csv"}).status, 0);
    // Export writes the VAT group as a number, so the letters C and A given on import come back as
    // 3 and 1.
    EXPECT_EQ(readAll(dir.file("c.csv")),
              "\xef\xbb\xbf" + kTitles + "2;Dinnye;3;3;250;;1\r\n5;Meggy;1;1;50;;0\r\n");
}

// Every file under a folder with its contents, to show that a command changed nothing.
std::map<QString, QByteArray> treeOf(const QString& root)
{
    // Keyed by path, so two trees compare equal whatever order the folder is walked in. An added,
    // removed or altered file makes them differ; an empty folder does not show, because only files
    // are recorded.
    std::map<QString, QByteArray> out;
    // Hidden files and subfolders are included so that a stray temporary file or a new backup
    // would be noticed too.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out[path] = readAll(path);
    }
    return out;
}

TEST(Plutool, DryRunBackupsAndRestore)
{
    testsupport::TempWorkDir dir;
    writeAll(dir.file("a.csv"),
             kTitles + "1;Alma;A;1;100;;0\r\n2;Dinnye;B;2;200;;0\r\n3;Szilva;A;1;30;;0\r\n");
    writeAll(dir.file("b.csv"), kTitles + "2;Dinnye;C;3;2500;;1\r\n5;Meggy;A;1;50;;0\r\n");
    ASSERT_EQ(plutool({"import", "a.csv"}).status, 0);
    // Kept from before the replacing import: the restore further down must bring back exactly
    // these bytes.
    const QByteArray threeRecords = readAll(dir.file("PLU.db"));
    ASSERT_EQ(plutool({"import", "b.csv", "--replace"}).status, 0);

    // The preview of a first upload lists everything and writes nothing.
    const auto before = treeOf(dir.path());
    // No article file has been written in this test, so there is nothing to compare with: both
    // PLUs left in the table count as new and none as changed or deleted.
    ToolRun r = plutool({"upload", "--dry-run"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(treeOf(dir.path()), before);
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    // The heading, the counts and one line for each of the two products.
    ASSERT_EQ(lines.size(), 4) << r.out.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Első feltöltés")));
    EXPECT_EQ(
        lines[1],
        QStringLiteral("Új: 2, módosított: 0, törölt: 0 (a feltöltés után 2 PLU lesz a pénztárgépen)."));
    // The VAT group and the price as the list (the grid's texts) writes them.
    const ToolRun listed = plutool({"list"});
    ASSERT_EQ(listed.status, 0) << listed.err.toStdString();
    // Picks the row of PLU 2 out of the list. If no row matches, value(0) gives an empty string,
    // which splits into a single cell, so the size check below fails cleanly instead of an index
    // running past the end.
    const QStringList cells =
        listed.out.split(u'\n').filter(QRegularExpression(QStringLiteral("^2\t"))).value(0).split(u'\t');
    ASSERT_EQ(cells.size(), 7) << listed.out.toStdString();
    EXPECT_EQ(cells[2], QStringLiteral("3"));
    // The price text is taken from the list's own output, so the test does not fix how 2500 is
    // grouped. simplified() on both sides evens out padding and kinds of space.
    EXPECT_EQ(lines[2].simplified(),
              QStringLiteral("új PLU 2: \"Dinnye\", ÁFA %1, gyüjtő 3, %2, vonalkód: nincs, tizedes: 1")
                  .arg(cells[2], cells[4])
                  .simplified());

    // One backup: the table before the replacing import (the first import had no table yet).
    r = plutool({"backups"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    QStringList list = r.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(list.size(), 1) << r.out.toStdString();
    EXPECT_TRUE(list[0].trimmed().startsWith(QStringLiteral("1  ")));
    EXPECT_TRUE(list[0].endsWith(QStringLiteral("3 PLU  importálás előtt"))) << list[0].toStdString();

    // With one backup the valid numbers run from 1 to 1, so 0 and 2 fall just outside at either
    // end and "x" is no number at all.
    for (const char* wrong : {"0", "2", "x"}) {
        r = plutool({"restore", wrong});
        EXPECT_EQ(r.status, 1) << wrong;
        EXPECT_TRUE(r.err.contains(QStringLiteral("1 és 1 között"))) << r.err.toStdString();
    }
    // A missing argument is a mistake in the command line and gives 2; a well-formed request that
    // is refused, as in the loop above, gives 1. The other tests keep to the same split.
    EXPECT_EQ(plutool({"restore"}).status, 2);

    r = plutool({"restore", "1"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(readAll(dir.file("PLU.db")), threeRecords);
    r = plutool({"list"});
    EXPECT_EQ(r.out.count(u'\n'), 4) << r.out.toStdString(); // titles and three records
    // Restoring first backs up the table it is about to overwrite, so a restore can itself be
    // undone. The newest backup is listed first, and it holds the 2 PLUs that were there before.
    list = plutool({"backups"}).out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(list.size(), 2);
    EXPECT_TRUE(list[0].endsWith(QStringLiteral("2 PLU  visszaállítás előtt"))) << list[0].toStdString();
}

TEST(Plutool, ChangePreviewsWritesAndRefuses)
{
    testsupport::TempWorkDir dir;
    writeAll(dir.file("a.csv"),
             kTitles + "1;Alma;A;1;100;;0\r\n2;Dinnye;B;2;200;;0\r\n3;Szilva;A;1;30;;0\r\n");
    ASSERT_EQ(plutool({"import", "a.csv"}).status, 0);
    ASSERT_EQ(plutool({"article"}).status, 0); // what the register was last sent
    // Selects department 1, which is PLU 1 and PLU 3 here, raises by 8.5 percent (with a decimal
    // comma) and rounds to 5 Ft. The same arguments serve for the preview and the real change, so
    // the two can be compared.
    const QStringList raise = {"change", "--department", "1", "--price", "+8,5%", "--round", "5"};

    // The preview, one product a line, and nothing written.
    const auto before = treeOf(dir.path());
    ToolRun r = plutool(raise + QStringList{"--dry-run"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // 100 Ft raised by 8.5 percent is 108.5, and the nearest multiple of 5 is 110. 30 Ft gives
    // 32.55, which is nearer to 35 than to 30. The percentage shown is that of the rounded price:
    // 35 against 30 is 16.67, not 8.5.
    EXPECT_EQ(r.out,
              QStringLiteral("PLU 1 Alma: ár 100 Ft → 110 Ft (+10,00 %)\n"
                             "PLU 3 Szilva: ár 30 Ft → 35 Ft (+16,67 %)\n"
                             "2 termék felel meg a feltételeknek, ebből 2 változik.\n"));
    EXPECT_EQ(treeOf(dir.path()), before);

    // A refused change: status 1, the product named, PLU.db's bytes and time kept, no backup.
    QThread::msleep(20);
    const QDateTime modified = QFileInfo(dir.file("PLU.db")).lastModified();
    // No filter, so 30 Ft is taken off all three products. Alma and Dinnye could bear it, but
    // Szilva costs 30 Ft and would end at 0, and that one product refuses the change for all of
    // them.
    r = plutool({"change", "--price", "-30"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("PLU 3 Szilva: az ár 0 Ft lenne"))) << r.err.toStdString();
    EXPECT_EQ(treeOf(dir.path()), before);
    EXPECT_EQ(QFileInfo(dir.file("PLU.db")).lastModified(), modified);
    EXPECT_EQ(plutool({"change", "--round", "5", "--set-vat", "A"}).status, 2)
        << "a rounding without a price change";
    // An unusable VAT letter can be told from the command line alone, hence 2; the price that
    // would reach 0 depends on the table, hence 1.
    EXPECT_EQ(plutool({"change", "--set-vat", "G"}).status, 2);

    r = plutool(raise);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("2 termék módosítva. Mentés előtte: MENTESEK/")))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("tomeges"))) << r.out.toStdString();
    r = plutool({"list"});
    EXPECT_TRUE(r.out.contains(QStringLiteral("1\tAlma\t1\t1\t110 Ft"))) << r.out.toStdString();
    // Dinnye is in department 2, outside the filter, and must keep its 200 Ft.
    EXPECT_TRUE(r.out.contains(QStringLiteral("2\tDinnye\t2\t2\t200 Ft"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("3\tSzilva\t1\t1\t35 Ft"))) << r.out.toStdString();
    // The first import had no table to save, so the backup made by the change is the one expected
    // at the end of this list.
    r = plutool({"backups"});
    EXPECT_TRUE(r.out.trimmed().endsWith(QStringLiteral("3 PLU  tömeges módosítás előtt")))
        << r.out.toStdString();
    // The upload's preview shows exactly these changes.
    r = plutool({"upload", "--dry-run"});
    // Collects the product lines of the preview whatever their kind, so an unexpected new or
    // deleted PLU would break the comparison below and not go unseen.
    QStringList changed;
    for (const QString& line : r.out.split(u'\n')) {
        const QString l = line.simplified();
        if (l.startsWith(QStringLiteral("új PLU")) || l.startsWith(QStringLiteral("módosított PLU"))
            || l.startsWith(QStringLiteral("TÖRÖLT PLU")))
            changed << l;
    }
    // The comparison is with the article file written before the change, so the two raised prices
    // are what the upload would send.
    EXPECT_TRUE(r.out.contains(QStringLiteral("Új: 0, módosított: 2, törölt: 0"))) << r.out.toStdString();
    EXPECT_EQ(changed,
              QStringList({QStringLiteral("módosított PLU 1: ár: 100 Ft → 110 Ft"),
                           QStringLiteral("módosított PLU 3: ár: 30 Ft → 35 Ft")}))
        << r.out.toStdString();
}

TEST(Plutool, ConfigAndCommandLine)
{
    testsupport::TempWorkDir dir;
    // A missing file starts as the window's default line.
    ToolRun r = plutool({"config"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("Port: COM1\nSebesség: 9600\n"));
    EXPECT_EQ(readAll(dir.file("KONFIG.TXT")), QByteArray("$1\tCOM1:9600:MUX0:1\t5\tTarvo Ilo Vand\r\n"));

    // The port name is stored in capitals, and the other fields of the line must survive the
    // change.
    r = plutool({"config", "com3", "19200"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("Port: COM3\nSebesség: 19200\n"));
    EXPECT_EQ(readAll(dir.file("KONFIG.TXT")), QByteArray("$1\tCOM3:19200:MUX0:1\t5\tTarvo Ilo Vand\r\n"));

    r = plutool({"config", "", "9600"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("A portot meg kell adni!")));
    r = plutool({"config", "LPT1", "9600"});
    EXPECT_EQ(r.status, 1);
    // Neither of the two refused calls may touch the file, so the last accepted settings are still
    // there.
    EXPECT_EQ(readAll(dir.file("KONFIG.TXT")), QByteArray("$1\tCOM3:19200:MUX0:1\t5\tTarvo Ilo Vand\r\n"));

    r = plutool({"--help"});
    EXPECT_EQ(r.status, 0);
    // Looks for the command names anywhere in the help text; its wording is left free.
    for (const char* cmd : {"list", "import", "export", "article", "config", "ports"})
        EXPECT_TRUE(r.out.contains(QString::fromLatin1(cmd)));
    // The link command and the dialout group exist on Linux only; the help names both or neither.
    EXPECT_EQ(r.out.contains(QStringLiteral("port COMn")), r.out.contains(QStringLiteral("dialout")));
    EXPECT_EQ(plutool({"frobnicate"}).status, 2);
    EXPECT_EQ(plutool({"import"}).status, 2);

    // The command line is well formed, so the refusal gives 1 and not 2.
    r = plutool({"export", "PLU.db"}); // never over the table itself
    EXPECT_EQ(r.status, 1);
    ASSERT_EQ(plutool({"list"}).status, 0);
}

TEST(Plutool, ConfigRefusesWhatTheLibraryRefuses)
{
    testsupport::TempWorkDir dir;
    // Every speed of the settings dialog is taken; a new file is made first.
    ToolRun r = plutool({"config", "COM2", "28800"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(readAll(dir.file("KONFIG.TXT")), QByteArray("$1\tCOM2:28800:MUX0:1\t5\tTarvo Ilo Vand\r\n"));
    // The message is the expected beginning of the error text; what follows it is not checked for
    // these cases.
    struct Case {
        const char* port;
        const char* speed;
        const char* message;
    };
    const Case cases[] = {
        {"COM0", "9600", "A KONFIG.TXT-ben megadott port (\"COM0\") érvénytelen"},
        {"om3c", "9600", "A KONFIG.TXT-ben megadott port (\"OM3C\") érvénytelen"},
        {"COM3", "28000", "A KONFIG.TXT-ben megadott sebesség (\"28000\") nem használható"},
        {"COM3", "abc", "A KONFIG.TXT-ben megadott sebesség (\"abc\") nem használható"},
        {"COM3", "1000000", "A KONFIG.TXT-ben megadott sebesség (\"1000000\") nem használható"},
    };
    for (const Case& c : cases) {
        r = plutool({QStringLiteral("config"), QString::fromLatin1(c.port), QString::fromLatin1(c.speed)});
        EXPECT_EQ(r.status, 1) << c.port << " " << c.speed;
        EXPECT_TRUE(r.err.startsWith(QString::fromUtf8(c.message))) << r.err.toStdString();
    }
    // Checked once after the loop: none of the refused pairs may have left a trace, not even a
    // valid port given with a wrong speed.
    EXPECT_EQ(readAll(dir.file("KONFIG.TXT")), QByteArray("$1\tCOM2:28800:MUX0:1\t5\tTarvo Ilo Vand\r\n"));
    // Port names: the library's COMn, whatever the dialog's 5 typed characters allow. A device
    // path is refused with the way to reach it, where the system has one.
#ifdef _WIN32
    const bool devicesNeedALink = false;
#else
    const bool devicesNeedALink = true;
#endif
    struct PortCase {
        const char* given;
        const char* stored; // nullptr: refused
        bool advised = false; // the refusal says how to reach the device
    };
    // The limits are tried from both sides, 255 taken and 256 refused. A leading zero, a trailing
    // colon and another kind of port are refused too. Only the two device names expect advice, and
    // only where links exist.
    const PortCase ports[] = {
        {"COM1", "COM1"},
        {"com12", "COM12"},
        {"COM99", "COM99"},
        {"COM100", "COM100"},
        {"COM255", "COM255"},
        {"COM256", nullptr},
        {"COM01", nullptr},
        {"COM1:", nullptr},
        {"LPT1", nullptr},
        {"/dev/ttyUSB0", nullptr, devicesNeedALink},
        {"ttyACM0", nullptr, devicesNeedALink},
    };
    for (const PortCase& c : ports) {
        // Read afresh on each turn, because the accepted ports in the same table rewrite the file.
        const QByteArray before = readAll(dir.file("KONFIG.TXT"));
        r = plutool({QStringLiteral("config"), QString::fromLatin1(c.given), QStringLiteral("9600")});
        if (c.stored) {
            EXPECT_EQ(r.status, 0) << c.given << " " << r.err.toStdString();
            EXPECT_EQ(r.out, QStringLiteral("Port: %1\nSebesség: 9600\n").arg(QLatin1String(c.stored)));
            EXPECT_EQ(readAll(dir.file("KONFIG.TXT")),
                      QByteArray("$1\t") + c.stored + QByteArray(":9600:MUX0:1\t5\tTarvo Ilo Vand\r\n"));
            continue;
        }
        EXPECT_EQ(r.status, 1) << c.given;
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("A KONFIG.TXT-ben megadott port (\"%1\") érvénytelen: "
                                                    "COM1 és COM255 közötti portot adjon meg!")
                                         .arg(QString::fromLatin1(c.given).toUpper())))
            << r.err.toStdString();
        // Compared both ways: the advice must appear for a device name and must stay away for a
        // plain wrong port such as COM256.
        EXPECT_EQ(r.err.contains(QStringLiteral("plutool port COM3 /dev/")), c.advised) << r.err.toStdString();
        EXPECT_EQ(readAll(dir.file("KONFIG.TXT")), before) << c.given;
    }
    ASSERT_EQ(plutool({"config", "COM2", "28800"}).status, 0);
    // Speeds longer than the dialog's 5 characters, which the library takes.
    for (const char* speed : {"115200", "921600"}) {
        r = plutool({QStringLiteral("config"), QStringLiteral("COM2"), QString::fromLatin1(speed)});
        EXPECT_EQ(r.status, 0) << speed << " " << r.err.toStdString();
        EXPECT_EQ(readAll(dir.file("KONFIG.TXT")),
                  QByteArray("$1\tCOM2:") + speed + QByteArray(":MUX0:1\t5\tTarvo Ilo Vand\r\n"));
    }
}

TEST(Plutool, PortsListsDevicesAndLinks)
{
#ifdef _WIN32
    GTEST_SKIP() << "COMn links to pseudo-terminals are a Linux matter: Windows names its ports itself";
#else
    testsupport::TempWorkDir dir;
    // A pseudo-terminal stands in for a serial device, so no hardware is needed. The descriptor
    // stays open until the end of the test because the slave side goes away with its master.
    // O_NOCTTY keeps it from becoming the test's controlling terminal, and O_CLOEXEC keeps plutool
    // from inheriting it.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    // grantpt and unlockpt have to come before anything opens the slave side.
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    // ptsname returns a buffer that a later call may overwrite, so the name is copied at once.
    const QString slave = QString::fromLocal8Bit(::ptsname(master));

    ToolRun r = plutool({"port", "com2", slave});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    // Resolving the link shows both that COM2, in capitals, was made in the working directory and
    // that it leads to the right device.
    EXPECT_EQ(QFileInfo(dir.file("COM2")).canonicalFilePath(), slave);
    // An ordinary file that happens to bear a port's name must be neither replaced nor changed.
    writeAll(dir.file("COM5"), "keep me");
    r = plutool({"port", "COM5", slave});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("nem írja felül"))) << r.err.toStdString();
    EXPECT_EQ(readAll(dir.file("COM5")), QByteArray("keep me"));
    // Here the same ordinary file is the target: a link is made only to a serial device.
    r = plutool({"port", "COM6", dir.file("COM5")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("nem soros eszköz"))) << r.err.toStdString();
    EXPECT_EQ(plutool({"port", "COM6"}).status, 2);

    r = plutool({"ports"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Soros eszközök:\n"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("  COM2  -> %1 (pszeudoterminál)\n").arg(slave)))
        << r.out.toStdString();
    // The file from above is still listed, with the reason why it cannot serve as a port.
    EXPECT_TRUE(r.out.contains(QStringLiteral("  COM5  nem link és nem eszköz, nem használható\n")))
        << r.out.toStdString();
    // A built-in UART the kernel found is listed with the port that reaches it.
    if (QFileInfo::exists(QStringLiteral("/dev/ttyS0"))
        && QFileInfo::exists(QStringLiteral("/sys/class/tty/ttyS0/type"))
        && readAll(QStringLiteral("/sys/class/tty/ttyS0/type")).trimmed() != "0") {
        EXPECT_TRUE(r.out.contains(QStringLiteral("  /dev/ttyS0  beépített soros port")))
            << r.out.toStdString();
    }
    ::close(master);
#endif
}

TEST(Plutool, StartUpFailureIsReported)
{
    testsupport::TempWorkDir dir;
    // A file that is not a table must be reported and left as it is, not replaced by a new empty
    // table.
    writeAll(dir.file("PLU.db"), "this is no Paradox table");
    const ToolRun r = plutool({"list"});
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.err.isEmpty());
    EXPECT_EQ(readAll(dir.file("PLU.db")), QByteArray("this is no Paradox table"));
}

#ifndef _WIN32
// The libraries a run of plutool loaded, as glibc's loader reports them (LD_DEBUG), lower
// case. The Windows build's imports are read from its files (imports-no-qt-gui.sh).
QString loadedLibraries(const QStringList& args)
{
    // Starts from the system environment so that the program runs as usual; LD_DEBUG is the one
    // addition. The loader writes its report to standard error, which is why the text is taken
    // from r.err.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    const ToolRun r = run(QStringLiteral(PLUTOOL_PATH), args, env);
    // EXPECT and not ASSERT, because a fatal assertion can be used only in functions that return
    // void.
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    return r.err.toLower();
}

// Only the document commands pay for Qt Gui and its fonts at start-up; the check is shown
// to see Qt Gui where it is loaded.
TEST(Plutool, OnlyDocumentCommandsLoadQtGui)
{
    testsupport::TempWorkDir dir;
    writeAll(dir.file("in.csv"), kTitles + "1;Alma;A;1;100;;0\r\n");
    // Written without the version that follows .so, and in lower case to match the converted
    // report.
    const QString gui = QStringLiteral("libqt6gui.so");
    const QString import = loadedLibraries({"import", "in.csv"});
    // Without this, an empty report would let the check for a missing Qt Gui pass for the wrong
    // reason.
    EXPECT_TRUE(import.contains(QStringLiteral("libqt6core.so"))) << "the loader reported nothing";
    EXPECT_FALSE(import.contains(gui));
    EXPECT_FALSE(loadedLibraries({"list"}).contains(gui));
    EXPECT_TRUE(loadedLibraries({"pricelist", "lista.pdf"}).contains(gui));
    EXPECT_TRUE(QFileInfo(dir.file("lista.pdf")).size() > 0);
}
#endif

// A copy of plutool without its document module: labels and pricelist say so in Hungarian
// and write nothing; every other command still works.
TEST(Plutool, MissingDocumentModuleIsSaid)
{
    testsupport::TempWorkDir dir;
    // The copy goes into a folder of its own, where no document module lies beside it. The working
    // directory stays the parent folder, so the CSV, the table and a possible out.pdf are all
    // there.
    QDir(dir.path()).mkdir(QStringLiteral("alone"));
    const QString copy = dir.file(QStringLiteral("alone/") + QFileInfo(QStringLiteral(PLUTOOL_PATH)).fileName());
    // QFile::copy takes the permissions along, so the copy can be run.
    ASSERT_TRUE(QFile::copy(QStringLiteral(PLUTOOL_PATH), copy));
    writeAll(dir.file("in.csv"), kTitles + "1;Alma;A;1;100;;0\r\n");
    ASSERT_EQ(run(copy, {"import", "in.csv"}).status, 0);
    for (const char* command : {"labels", "pricelist"}) {
        const ToolRun r = run(copy, {command, "out.pdf"});
        EXPECT_EQ(r.status, 1) << command;
        EXPECT_TRUE(r.err.contains(QStringLiteral("A címkék és az árlista modulja"))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("plutool-documents."))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("alone"))) << "names the folder it looked in";
        EXPECT_FALSE(QFileInfo::exists(dir.file("out.pdf")));
    }
    const ToolRun listed = run(copy, {"list"});
    EXPECT_EQ(listed.status, 0);
    EXPECT_TRUE(listed.out.contains(QStringLiteral("Alma")));
}

} // namespace

namespace {

// What plutool says when a file cannot be used: in Hungarian, naming the file and what to do,
// nothing cut short; PLU.db byte for byte as it was.
TEST(Plutool, RefusalsNameTheFileInHungarianAndChangeNothing)
{
    testsupport::TempWorkDir dir;
    writeAll(dir.file("good.csv"), kTitles + "1;Alma;A;1;100;;0\r\n");
    ASSERT_EQ(plutool({"import", "good.csv"}).status, 0);
    const QByteArray before = readAll(dir.file("PLU.db"));
    QDir(dir.path()).mkdir(QStringLiteral("mappa"));
    // The zero byte is added as a QByteArray of length 1, because a literal passed as a C string
    // would end at it. The price cell then reads 1, zero byte, 00.
    writeAll(dir.file("vezerlo.csv"), kTitles + "2;K\xc3\xb6rte;A;1;1" + QByteArray(1, '\0') + "00;;0\r\n");
    // Begins with the signature of a ZIP archive, which an xlsx file is, so it has the look of a
    // spreadsheet but cannot be opened as one.
    writeAll(dir.file("hibas.xlsx"), "PK\x03\x04 not really a spreadsheet");

    struct Case {
        QStringList args;
        QStringList says;
    };
    const Case cases[] = {
        {{"import", "nincs.csv"}, {"nincs.csv fájl nem olvasható: nincs ilyen fájl"}},
        {{"import", "mappa"}, {"mappa fájl nem olvasható: ez mappa, nem fájl"}},
        {{"import", "vezerlo.csv"},
         {"2. sor: az ár 0 és 9999999 közötti egész forint lehet, nem „1\u240000”"}},
        {{"import", "hibas.xlsx"},
         {"hibas.xlsx fájl nem tölthető be, a PLU tábla nem változott: a fájl sérült"}},
    };
    for (const Case& c : cases) {
        const ToolRun r = plutool(c.args);
        EXPECT_EQ(r.status, 1) << c.args.join(u' ').toStdString();
        for (const QString& s : c.says)
            EXPECT_TRUE(r.err.contains(s)) << c.args.join(u' ').toStdString() << ": " << r.err.toStdString();
        // Pieces of the system's own English messages, which must not reach the user in these
        // cases.
        for (const char* english : {"No such file", "is a directory", "denied"})
            EXPECT_FALSE(r.err.contains(QLatin1String(english))) << r.err.toStdString();
        EXPECT_EQ(readAll(dir.file("PLU.db")), before);
    }

#ifndef _WIN32
    // A read-only table refuses the import's write: named, kept, with what to do.
    writeAll(dir.file("more.csv"), kTitles + "1;Alma;A;1;100;;0\r\n2;Körte;A;1;100;;0\r\n");
    // PLU 2 in more.csv is new, so the import really has to write; a list without changes would
    // leave the file alone and never meet the read-only table.
    QFile::setPermissions(dir.file("PLU.db"), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    const ToolRun r = plutool({"import", "more.csv"});
    EXPECT_EQ(r.status, 1);
    // The table library's own reason is kept in brackets inside the Hungarian sentence, so here
    // the English words are expected.
    EXPECT_TRUE(
        r.err.contains(QStringLiteral("PLU.db tábla nem írható (File access denied), ezért az importálás "
                                      "elmaradt; a PLU tábla nem változott. Ellenőrizze, hogy a PLU.db")))
        << r.err.toStdString();
    EXPECT_EQ(readAll(dir.file("PLU.db")), before);
    QFile::setPermissions(dir.file("PLU.db"), QFile::ReadOwner | QFile::WriteOwner);
#endif
}

} // namespace
