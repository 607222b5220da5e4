// The 32-bit library's way under wine64: the upload run through rexon-helper (its 64-bit build,
// since 32-bit programs cannot run here) with our own test library, the choice of the helper
// for a 32-bit Rexon.dll, and a helper that cannot start.
#include "ErrorOf.h"
#include "TempDir.h"
#include "upload/CallWay.h"
#include "upload/Report.h"
#include "upload/RexonLoader.h"
#include "upload/UploadRun.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace upload;

namespace {

const QString kHelper64 = QStringLiteral(REXON_HELPER64_PATH);
const QString kHelper32 = QStringLiteral(REXON_HELPER32_PATH);

// Three records, as the article file holds them after its three header lines.
void writeArticleFile()
{
    testsupport::writeAll(QStringLiteral("ARTICLE.TXT"),
                          "#1\r\n#\r\n#\r\n$00001\tA\t1\t1\t\t100\t0\t0\r\n"
                          "$00002\tB\t1\t1\t\t200\t0\t0\r\n$00003\tC\t1\t1\t\t300\t0\t0\r\n");
}

QByteArray firstReportLine()
{
    const QByteArray all = testsupport::readAll(QStringLiteral("RAPORT.TXT"));
    return all.left(all.indexOf("\r\n"));
}

struct ModeGuard {
    explicit ModeGuard(const char* mode) { qputenv("TEST_REXON", mode); }
    ~ModeGuard() { qunsetenv("TEST_REXON"); }
};

} // namespace

TEST(Helper, CarriesTheLibrarysOutcome)
{
    struct Case {
        const char* mode;
        bool success;
        QString text; // the whole text, or a part of it where the code decides
    };
    const Case cases[] = {
        {"", true, QStringLiteral("Sikeres feltöltés!")},
        {"fail", false, QStringLiteral("Hiba!\r#7 Nincs kapcsolat")},
        // It leaves a successful report and then crashes: still a failure.
        {"crash", false, QStringLiteral("(kód: 0xC0000005)")},
        {"exit", false, QStringLiteral("(kód: 0x00000003)")},
    };
    for (const Case& c : cases) {
        testsupport::TempWorkDir dir;
        writeArticleFile();
        ModeGuard mode(c.mode);
        RexonLoader loader(QStringLiteral("TestRexon64"));
        loader.useHelper(kHelper64);
        const Outcome o = runUpload(loader);
        EXPECT_EQ(o.success, c.success) << c.mode << ": " << o.text.toStdString();
        EXPECT_TRUE(o.text.contains(c.text)) << c.mode << ": " << o.text.toStdString();
        if (c.success) {
            EXPECT_EQ(firstReportLine(), "TestRexon ARTICLE.TXT|OUT.TXT|3|1");
        }
    }
}

TEST(Helper, PassesTheFileNamesBytesUnchanged)
{
    // "Ő" is 0xD5 in Windows-1250 and has no place in the system's own code page here.
    testsupport::TempWorkDir dir;
    RexonLoader loader(QStringLiteral("TestRexon64"));
    loader.useHelper(kHelper64);
    runUpload(loader, {}, QStringLiteral("ŐSZ.TXT"), QStringLiteral("OUT.TXT"));
    EXPECT_EQ(firstReportLine(), "TestRexon \xD5SZ.TXT|OUT.TXT|0|1");
}

TEST(Helper, RunsOnTheWindowsWorkerThreadWithABusyBar)
{
    testsupport::TempWorkDir dir;
    writeArticleFile();
    testsupport::writeAll(QStringLiteral("RAPORT.TXT"), "old\r\n#5 earlier\r\n");
    RexonLoader loader(QStringLiteral("TestRexon64"));
    loader.useHelper(kHelper64);
    UploadRun run(loader);
    QSignalSpy finished(&run, &UploadRun::finished);
    run.start();
    // No progress query and no cancel through a helper: the window shows a busy bar.
    EXPECT_FALSE(run.hasProgress());
    EXPECT_FALSE(run.canCancel());
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(finished.at(0).at(0).toString(), QStringLiteral("Sikeres feltöltés!"));
    EXPECT_TRUE(finished.at(0).at(1).toBool());
    EXPECT_FALSE(run.isRunning());
}

TEST(Helper, ChosenForA32BitLibraryOnly)
{
    EXPECT_EQ(peMachineOfFile(kHelper32), Machine::I386);
    EXPECT_EQ(peMachineOfFile(kHelper64), Machine::X64);

    RexonLoader lib32(QStringLiteral("TestRexon32"));
    lib32.load();
    const QString beside = QCoreApplication::applicationDirPath();
    EXPECT_EQ(QFileInfo(lib32.helperProgram()).absoluteFilePath(),
              QFileInfo(beside + QStringLiteral("/rexon-helper.exe")).absoluteFilePath());
    EXPECT_TRUE(lib32.fileName().endsWith(QStringLiteral("TestRexon32.dll")));
    EXPECT_EQ(lib32.wcArtic(), nullptr);

    RexonLoader lib64(QStringLiteral("TestRexon64"));
    lib64.load();
    EXPECT_TRUE(lib64.helperProgram().isEmpty());
    EXPECT_NE(lib64.wcArtic(), nullptr);
}

TEST(Helper, ThatCannotRunIsAFailure)
{
    testsupport::TempWorkDir dir;
    writeArticleFile();
    // A report of an earlier success must not be taken for this run's.
    testsupport::writeAll(QStringLiteral("RAPORT.TXT"), "old\r\n#0 earlier\r\n");
    // The i686 helper beside the program cannot run on these machines. Either it does not start,
    // or (wine64's experimental 32-bit mode) it starts, dies in its start-up and ends with code 0
    // without a report: both are failures, and the earlier report is never taken for this run's.
    RexonLoader lib32(QStringLiteral("TestRexon32"));
    const Outcome o = runUpload(lib32);
    EXPECT_FALSE(o.success);
    const bool notStarted = o.text.contains(QStringLiteral("TestRexon32.dll"))
        && o.text.contains(QStringLiteral("nem indítható el"));
    const bool noReport = o.text == QStringLiteral("Az  RAPORT.TXT file nem nyitható meg!");
    EXPECT_TRUE(notStarted || noReport) << o.text.toStdString();

    RexonLoader missing(QStringLiteral("TestRexon64"));
    missing.useHelper(QStringLiteral("C:/nincs/rexon-helper.exe"));
    EXPECT_TRUE(testsupport::errorOf([&] {
                    runUpload(missing);
                }).contains(QStringLiteral("segédprogram nem található")));
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
