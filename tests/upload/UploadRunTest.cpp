// The library loader and the upload run on a worker thread, against the register simulator.
#include "upload/UploadRun.h"
#include "SimProcess.h"
#include "TempDir.h"
#include "upload/RexonLoader.h"

#include "common/Errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstring>

#include <gtest/gtest.h>

using namespace upload;

namespace {

// The double space belongs to the text. The outcome is compared whole, so tidying it here would
// fail the test.
const QString kCannotOpen = QStringLiteral("Az  RAPORT.TXT file nem nyitható meg!");
const QString kSuccess = QStringLiteral("Sikeres feltöltés!");

// QCoreApplication wants argc to outlive it.
int g_argc = 1;
// An array rather than a literal, because argv holds plain char pointers, which a string literal
// does not convert to.
char g_arg0[] = "upload_run_tests";
char* g_argv[] = {g_arg0, nullptr};

} // namespace

TEST(UploadRun, MissingLibraryIsNamedAndNothingIsTouched)
{
    testsupport::TempWorkDir dir;
    // A report with the success code is planted, so that a run that never started has something to
    // disturb.
    testsupport::writeAll(QStringLiteral("RAPORT.TXT"), "x\r\n#0\r\n");
    RexonLoader loader(QStringLiteral("NincsIlyenRexon"));
    // Constructing the loader with an unknown name does not fail; the error comes out of
    // runUpload, as load() was not called before it.
    try {
        runUpload(loader);
        ADD_FAILURE() << "no error";
    } catch (const common::Error& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("libNincsIlyenRexon.so"))) << e.what();
    }
    // A run that cannot start must not set the old report aside. In the next test, where the
    // library does load, the same file ends up as RAPORT.BAK.
    EXPECT_TRUE(QFile::exists(QStringLiteral("RAPORT.TXT")));
}

TEST(UploadRun, ALibraryThatLeavesNoReportNeverShowsTheLastSuccess)
{
    QCoreApplication app(g_argc, g_argv);
    testsupport::TempWorkDir dir;
    // Were this report still in place when the run looks for its result, the stub's run would pass
    // for a success.
    testsupport::writeAll(QStringLiteral("RAPORT.TXT"), "earlier\r\n#0 Sikeres\r\n");
    RexonLoader loader(QStringLiteral("RexonStub"));
    const Outcome o = runUpload(loader);
    EXPECT_EQ(o.text, kCannotOpen);
    EXPECT_FALSE(o.success);
    // The earlier report is moved out of the way, not deleted, and its bytes are kept as they
    // were.
    EXPECT_EQ(testsupport::readAll(QStringLiteral("RAPORT.BAK")), "earlier\r\n#0 Sikeres\r\n");
    EXPECT_FALSE(loader.progress()); // the stub has no extras; the run works without them
}

TEST(UploadRun, RunsOnAWorkerThreadWithProgressAndOneFinishedSignal)
{
    QCoreApplication app(g_argc, g_argv);
    testsupport::TempWorkDir dir;
    // A paced line, so that the run lasts long enough to show progress.
    transfertest::SimProcess sim(dir.path(), {QStringLiteral("--baud"), QStringLiteral("230400")});
    // The speed in the connection file is the one the simulator was started with.
    transfertest::writeKonfig(QStringLiteral("COM1"), QStringLiteral("230400"));
    transfertest::writeArticles(transfertest::sampleArticles(2000));

    RexonLoader loader;
    // Loaded by hand, ahead of the run, so that the file name and the optional progress and cancel
    // functions can be checked first.
    loader.load();
    // The library must come from the program's own folder, not from a copy found elsewhere on the
    // system.
    EXPECT_TRUE(loader.fileName().startsWith(QCoreApplication::applicationDirPath()))
        << loader.fileName().toStdString();
    ASSERT_TRUE(loader.progress());
    ASSERT_TRUE(loader.cancel());

    UploadRun run(loader);
    std::vector<std::pair<int, int>> steps;
    int finishedCount = 0;
    QString text;
    bool success = false;
    QObject::connect(&run, &UploadRun::progress, [&](int d, int t) { steps.emplace_back(d, t); });
    QObject::connect(&run, &UploadRun::finished, [&](const QString& t, bool ok) {
        ++finishedCount;
        text = t;
        success = ok;
    });
    run.start();
    EXPECT_TRUE(run.isRunning());
    QElapsedTimer timer;
    timer.start();
    // Events are pumped instead of sleeping, so that whatever the run posts to this thread can
    // arrive. The 30 seconds end a hung run, which then fails on finishedCount being 0.
    while (finishedCount == 0 && timer.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // One more pass, so that a second finished signal still waiting in the queue would be counted
    // before the check for exactly one.
    QCoreApplication::processEvents();
    EXPECT_EQ(finishedCount, 1);
    EXPECT_TRUE(success) << text.toStdString();
    EXPECT_EQ(text, kSuccess);
    EXPECT_FALSE(run.isRunning());
    // An ASSERT, because steps.back() below is undefined on an empty vector.
    ASSERT_GE(steps.size(), 2u);
    EXPECT_EQ(steps.back(), std::make_pair(2000, 2000));
    // Progress may repeat a value but must not go backwards.
    for (size_t i = 1; i < steps.size(); ++i)
        EXPECT_LE(steps[i - 1].first, steps[i].first);
}

TEST(UploadRun, CancelLeavesTheRegisterAsItWas)
{
    QCoreApplication app(g_argc, g_argv);
    testsupport::TempWorkDir dir;
    // A sixth of the speed of the test above for the same 2000 articles, so that the transfer is
    // still under way when the cancel arrives.
    transfertest::SimProcess sim(dir.path(), {QStringLiteral("--baud"), QStringLiteral("38400")});
    transfertest::writeKonfig(QStringLiteral("COM1"), QStringLiteral("38400"));
    transfertest::writeArticles(transfertest::sampleArticles(2000));
    RexonLoader loader;
    UploadRun run(loader);
    // Starts as true, so that the check below passes only if the finished signal really brought
    // false.
    bool success = true;
    QString text;
    bool done = false;
    // Waits for the first step above zero, so the cancel falls in the middle of the transfer and
    // not before it. Later steps may call cancel() again.
    QObject::connect(&run, &UploadRun::progress, [&](int d, int) {
        if (d > 0)
            run.cancel();
    });
    QObject::connect(&run, &UploadRun::finished, [&](const QString& t, bool ok) {
        text = t;
        success = ok;
        done = true;
    });
    run.start();
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(done);
    EXPECT_FALSE(success);
    // Lines inside an outcome text are separated by a bare \r, which plutool's upload command
    // turns into a newline for printing.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Hiba!\r#8"))) << text.toStdString();
    EXPECT_FALSE(QFile::exists(sim.memoryFile())); // nothing was ever committed
}

TEST(FileNameArray, HoldsTheNameAndAZeroByte)
{
    const FileNameArray a = String2BCString(QStringLiteral("ARTICLE.TXT"));
    EXPECT_STREQ(a.bytes, "ARTICLE.TXT");
    // "ARTICLE.TXT" has 11 characters, so index 11 is where the zero byte belongs.
    EXPECT_EQ(a.bytes[11], 0);
    // A name of 300 characters is cut to 255, with a zero byte still behind it; without that byte
    // strlen would run on past the name.
    const FileNameArray b = String2BCString(QString(300, QLatin1Char('x')));
    EXPECT_EQ(std::strlen(b.bytes), 255u);
}
