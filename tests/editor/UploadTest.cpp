// The upload run in the main window, against fake transfer libraries (fakerexon/) that a test
// steers through FAKEREXON.TXT in its working directory.
#include "ModalAnswerer.h"
#include "PluFixture.h"
#include "TempDir.h"
#include "common/BuildInfo.h"
#include "common/OsLibrary.h"
#include "editor/FoU.h"
#include "editor/PluGrid.h"
#include "editor/UploadProgress.h"
#include "store/Table.h"
#include "store/aU.h"
#include "ui/Application.h"
#include "ui/Messages.h"
#include "upload/RexonLoader.h"

#include <QApplication>
#include <QDir>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using editortest::PluRow;

namespace {

// Expected both when the library leaves no report and when its report has a single line. The
// comparison is exact, so the two spaces after "Az" count.
const QString kCannotOpen = QStringLiteral("Az  RAPORT.TXT file nem nyitható meg!");
const char* const kFull = "FakeRexonFull";     // with the progress query and the cancel
const char* const kPlain = "FakeRexonPlain";   // __WCArtic only

// Each row gives PLU number, name, VAT code, department, barcode (empty here), price and decimals,
// in ascending number order.
const std::vector<PluRow> kThree{{10, QStringLiteral("alma"), 1, 1, {}, 100, 0},
                                 {20, QStringLiteral("körte"), 2, 3, {}, 250, 2},
                                 {30, QStringLiteral("szilva"), 3, 4, {}, 300, 3}};

// The condition the window must return to after a run, whether it succeeded, was cancelled or
// failed. FormCloseQuery is called directly, so the test learns whether closing would be allowed
// without closing anything.
bool inBrowseState(TFoF& w)
{
    // Starts as false, so the check passes only if FormCloseQuery itself grants the close.
    bool canClose = false;
    w.FormCloseQuery(canClose);
    return w.KilepG->isEnabled() && w.ujG->isEnabled() && w.modositG->isEnabled()
        && w.feltoltG->isEnabled() && gombokBe && canClose && !w.uploading();
}

// What the window showed while the library was working.
struct During {
    // The values are copied out while the library is held, because the progress window no longer
    // exists when the click on feltoltG returns. Every flag starts at false, so a look that never
    // ran cannot pass a test that expects true.
    bool seen = false;
    bool commandsOff = false;
    bool closeRefused = false;
    bool uploading = false;
    bool sortIgnored = false;
    bool deleteRefused = false;
    bool secondRunRefused = false;
    QString sent;
    QString timeLeft;
    // -1 marks "not recorded". 0 would not do, since a maximum of 0 is what the busy bar is
    // expected to have.
    int barMaximum = -1;
    int barValue = -1;
    bool hasSentLabel = false;
    bool hasCancel = false;
};

} // namespace

// A test calls start, writes the control file, arms a watcher and a ModalAnswerer, and then clicks
// feltoltG. That click returns only when the run is over and its message is answered, so whatever
// must happen during the run has to be armed beforehand and runs from the timer.
class TestUpload : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempWorkDir> dir;
    std::unique_ptr<store::TaF> module;
    std::unique_ptr<upload::RexonLoader> loader;
    std::unique_ptr<TFoF> w;
    std::unique_ptr<QTimer> watcher;

    // The order counts: the directory comes first because the tests use relative file names, the
    // table file is written before the module is created, and store::aF is set before FormCreate
    // and the window run. A failed check in here leaves only this helper, so callers test
    // currentTestFailed themselves.
    void start(const char* library)
    {
        dir = std::make_unique<testsupport::TempWorkDir>();
        editortest::writePluTable(kThree);
        module = std::make_unique<store::TaF>();
        store::aF = module.get();
        module->FormCreate();
        // Creating the loader loads nothing, so a library name that does not exist passes start
        // and is reported only at the upload.
        loader = std::make_unique<upload::RexonLoader>(QString::fromLatin1(library));
        w = std::make_unique<TFoF>();
        w->setLoader(loader.get());
        w->show();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QTRY_VERIFY(w->activated());
        QVERIFY(inBrowseState(*w));
    }

    // Writes one key=value setting per line. A real newline ends a setting, while \\r\\n in a
    // test's literal reaches the file as the characters \r\n within the value. Call it after
    // start, which makes the directory, and before the click.
    static void control(const QByteArray& text) { testsupport::writeAll(QStringLiteral("FAKEREXON.TXT"), text); }
    // The file's existence is the signal, so it is empty. A run with hold=1 waits for it; as start
    // makes a new directory, no earlier test's file can release a later run.
    static void release() { testsupport::writeAll(QStringLiteral("RELEASE"), QByteArray()); }
    // The log has one line per call of the library, so counting newlines counts calls. No file
    // means no call, which reads as empty.
    static QByteArray calls()
    {
        return QFile::exists(QStringLiteral("CALLS.TXT")) ? testsupport::readAll(QStringLiteral("CALLS.TXT"))
                                                          : QByteArray();
    }

    // Runs look once the progress window is up (look lets the library return), or releases the
    // library after a deadline so that a missing window fails the test instead of hanging it.
    void whenProgressShown(std::function<void(editor::UploadProgress&)> look)
    {
        // This only arms a timer and returns. The timer fires from the event loop that runs inside
        // the later click, so variables that look captures by reference must live until that click
        // has returned.
        watcher = std::make_unique<QTimer>();
        auto since = std::make_shared<QElapsedTimer>();
        since->start();
        connect(watcher.get(), &QTimer::timeout, this, [this, look, since] {
            // Another modal window, such as a message box, gives null here and the polling goes
            // on.
            auto* p = qobject_cast<editor::UploadProgress*>(QApplication::activeModalWidget());
            if (p && p->isVisible()) {
                // Stopped before look runs: look may wait and process events, and a timer still
                // running would then call it a second time.
                watcher->stop();
                look(*p);
            } else if (since->elapsed() > 10000) {
                watcher->stop();
                release();
            }
        });
        watcher->start(10);
    }

    // The usual look: records the window's state, then lets the library return.
    void lookAndRelease(During& d)
    {
        whenProgressShown([this, &d](editor::UploadProgress& p) {
            d.seen = true;
            // The fake sends a record every 20 ms: an estimate comes soon.
            QElapsedTimer wait;
            wait.start();
            // Gives up after 3 seconds, so a missing estimate shows as an empty text in the test.
            // Without a time label the loop ends at once.
            while (p.timeLabel && p.timeLabel->text().isEmpty() && wait.elapsed() < 3000)
                QTest::qWait(20);
            d.uploading = w->uploading();
            d.commandsOff = !w->KilepG->isEnabled() && !w->ujG->isEnabled()
                && !w->modositG->isEnabled() && !w->feltoltG->isEnabled() && !gombokBe;
            d.closeRefused = !w->close();
            // The signal is emitted directly, so the window's handler has to refuse by itself and
            // cannot rely on the grid being disabled. An empty index name means the sort by name
            // did not happen.
            emit w->DBGrid1->titleClicked(1);
            d.sortIgnored = module->PluT.indexName().isEmpty();
            const int before = module->PluT.recordCount();
            emit w->DBGrid1->deleteRequested();
            d.deleteRefused = module->PluT.recordCount() == before;
            // Called as a method because click() on a disabled button does nothing and would prove
            // nothing. The held run has already logged its one call, so a second run would make
            // two lines.
            w->feltoltGClick();
            d.secondRunRefused = calls().count('\n') == 1;
            d.hasSentLabel = p.sentLabel != nullptr;
            d.sent = p.sentLabel ? p.sentLabel->text() : QString();
            d.timeLeft = p.timeLabel ? p.timeLabel->text() : QString();
            d.barMaximum = p.bar->maximum();
            d.barValue = p.bar->value();
            d.hasCancel = p.megsemG != nullptr;
            // Must stay last: once released, the library returns and the progress window goes away
            // while its labels are still to be read.
            release();
        });
    }

private slots:
    // Qt Test runs this after every test function and data row, failed ones too. Users go before
    // what they use: the watcher before the window it looks at, the window before the module and
    // the loader it was given, and the directory after everything that may have files in it.
    void cleanup()
    {
        watcher.reset();
        w.reset();
        module.reset();
        store::aF = nullptr;
        loader.reset();
        dir.reset();
    }

    void uploadStateWithProgress()
    {
        start(kFull);
        if (QTest::currentTestFailed())
            return;
        // The 500 is the library's own total and has nothing to do with the three rows in the
        // table, so the labels and the bar must follow the library's counts.
        control("hold=1\nprogress=120/500\nreport=elso sor\\r\\n#0 kesz\\r\\n\n");
        During d;
        lookAndRelease(d);
        // Has to exist before the click, since the message appears and is answered inside it.
        testsupport::ModalAnswerer answer;
        w->feltoltG->click();

        QVERIFY(d.seen);
        QVERIFY(d.uploading);
        QVERIFY(d.commandsOff);
        QVERIFY(d.closeRefused);
        QVERIFY(d.sortIgnored);
        QVERIFY(d.deleteRefused);
        QVERIFY(d.secondRunRefused);
        QVERIFY(d.hasCancel);
        // The count starts at 120 and grows by one about every 20 ms, so the exact value depends
        // on timing. The pattern takes 120 to 199, which leaves roughly 1.6 seconds for the
        // estimate to appear.
        QVERIFY2(QRegularExpression(QStringLiteral("^Elküldve: 1[2-9]\\d / 500 PLU$")).match(d.sent).hasMatch(),
                 qPrintable(d.sent));
        QVERIFY2(d.timeLeft.startsWith(QStringLiteral("Hátralévő idő: kb. ")), qPrintable(d.timeLeft));
        QCOMPARE(d.barMaximum, 500);
        QVERIFY(d.barValue >= 120);

        QCOMPARE(answer.seen().size(), 1);
        QCOMPARE(answer.seen()[0].objectName, QStringLiteral("infoWindow"));
        QCOMPARE(answer.seen()[0].title, ui::applicationTitle());
        QCOMPARE(answer.seen()[0].text, QStringLiteral("Sikeres feltöltés!"));
        // The progress window must be destroyed by now, not merely hidden.
        QVERIFY(w->findChildren<editor::UploadProgress*>().isEmpty());
        QVERIFY(inBrowseState(*w));
        // Both names, article file first; the article file holds the header and three records.
        QCOMPARE(calls(), QByteArray("ARTICLE.TXT|OUT.TXT|0\n"));
        QCOMPARE(testsupport::readAll(QStringLiteral("ARTICLE.TXT")).count("\r\n"), 6);
        // Also shows that the deletion tried during the run removed nothing later.
        QCOMPARE(module->PluT.recordCount(), 3);
    }

    // The second line of the report decides: #0 gives the success text, another number gives
    // "Hiba!", a carriage return and that line. Default-constructed byte arrays are null, which
    // the test reads as "no old report".
    void outcomes_data()
    {
        QTest::addColumn<QByteArray>("oldReport");
        QTest::addColumn<QByteArray>("reportLine");   // empty: the library leaves no report
        QTest::addColumn<QString>("shown");
        QTest::newRow("success") << QByteArray() << QByteArray("report=x\\r\\n#0 kesz\\r\\n")
                                 << QStringLiteral("Sikeres feltöltés!");
        // The byte E1 must be shown as á, so the report is read in a single-byte encoding; as
        // UTF-8 it would be invalid. The escape ends before the l because that is not a
        // hexadecimal digit.
        QTest::newRow("error line") << QByteArray()
                                    << QByteArray("report=x\\r\\n#4 Nincs v\xE1lasz\\r\\n")
                                    << QStringLiteral("Hiba!\r#4 Nincs válasz");
        QTest::newRow("one line") << QByteArray() << QByteArray("report=csak egy sor\\r\\n") << kCannotOpen;
        // The earlier run's success is set aside, never shown again.
        QTest::newRow("no report, old one") << QByteArray("regi\r\n#0 kesz\r\n") << QByteArray()
                                            << kCannotOpen;
    }
    void outcomes()
    {
        QFETCH(QByteArray, oldReport);
        QFETCH(QByteArray, reportLine);
        QFETCH(QString, shown);
        start(kPlain);
        if (QTest::currentTestFailed())
            return;
        if (!oldReport.isNull())
            testsupport::writeAll(QStringLiteral("RAPORT.TXT"), oldReport);
        // With an empty reportLine the control file holds just hold=1 and a blank line, and the
        // fake writes no report.
        control("hold=1\n" + reportLine + "\n");
        During d;
        lookAndRelease(d);
        testsupport::ModalAnswerer answer;
        w->feltoltG->click();

        // Without a progress query: a busy bar and no counts; without a cancel: no button.
        QVERIFY(d.seen);
        QVERIFY(d.commandsOff && d.closeRefused);
        QVERIFY(!d.hasSentLabel);
        QCOMPARE(d.barMaximum, 0);
        QVERIFY(!d.hasCancel);

        QCOMPARE(answer.seen().size(), 1);
        QCOMPARE(answer.seen()[0].objectName, QStringLiteral("infoWindow"));
        QCOMPARE(answer.seen()[0].text, shown);
        QVERIFY(inBrowseState(*w));
        QCOMPARE(calls(), QByteArray("ARTICLE.TXT|OUT.TXT|0\n"));
        // The old report is kept under the new name, byte for byte.
        if (!oldReport.isNull())
            QCOMPARE(testsupport::readAll(QStringLiteral("RAPORT.BAK")), oldReport);
    }

    // Escape and the close button ask first; only "Igen" cancels, and only once.
    void progressWindowAsksBeforeCancelling()
    {
        // The window is tested by itself here, without a library. open() returns at once, so the
        // test can go on to drive it.
        editor::UploadProgress p(true, true);
        int requests = 0;
        connect(&p, &editor::UploadProgress::cancelRequested, &p, [&] { ++requests; });
        p.open();
        p.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&p));
        const QString question = QStringLiteral("cancelQuestion: Megszakítja a feltöltést? A pénztárgép PLU-i nem változnak.");
        {
            // A separate scope for each answerer gives every step its own list of seen boxes and
            // its own answer.
            testsupport::ModalAnswerer answer({QStringLiteral("Nem")});
            QTest::keyClick(p.windowHandle(), Qt::Key_Escape);
            QCOMPARE(answer.seenTexts(), QStringList({question}));
        }
        {
            testsupport::ModalAnswerer answer;   // Enter: the default button, "Nem"
            QVERIFY(!p.close());
            QCOMPARE(answer.seenTexts(), QStringList({question}));
        }
        QCOMPARE(requests, 0);
        QVERIFY(p.isVisible() && p.megsemG->isEnabled());
        {
            testsupport::ModalAnswerer answer({QStringLiteral("Igen")});
            // close() reports false even after "Igen": agreeing only sends the request, and the
            // window stays until finish().
            QVERIFY(!p.close());
            QCOMPARE(answer.seenTexts(), QStringList({question}));
        }
        QCOMPARE(requests, 1);
        QVERIFY(p.isVisible());   // until the library returns
        QVERIFY(!p.megsemG->isEnabled());
        {
            testsupport::ModalAnswerer answer;
            QTest::keyClick(p.windowHandle(), Qt::Key_Escape);   // already cancelling: no question
            QVERIFY(answer.seen().isEmpty());
        }
        QCOMPARE(requests, 1);
        p.finish();
        QVERIFY(!p.isVisible());
    }

    // The upload ends while the question is open. finish() must take the question down too, and a
    // question closed that way must not count as "Igen".
    void libraryEndingWhileAskingCancelsNothing()
    {
        editor::UploadProgress p(true, true);
        int requests = 0;
        connect(&p, &editor::UploadProgress::cancelRequested, &p, [&] { ++requests; });
        p.open();
        p.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&p));
        // Fires inside the question's own event loop, as keyClick below does not return until the
        // question is closed.
        QTimer::singleShot(100, &p, [&] { p.finish(); });
        QTimer::singleShot(5000, &p, [] {   // deadline: a question left open fails the test
            if (QWidget* m = QApplication::activeModalWidget())
                m->close();
        });
        QElapsedTimer clock;
        clock.start();
        QTest::keyClick(p.windowHandle(), Qt::Key_Escape);
        // The limit lies between the 100 ms finish and the 5000 ms deadline, so a question closed
        // only by the deadline is caught here.
        QVERIFY2(clock.elapsed() < 2500, "the question stayed after the upload ended");
        QCOMPARE(requests, 0);
        QVERIFY(!p.isVisible());
        QVERIFY(!QApplication::activeModalWidget());
    }

    void cancelShowsTheLibrarysReport()
    {
        start(kFull);
        if (QTest::currentTestFailed())
            return;
        // The click comes before the call clears its cancel flag: the request must still count.
        control("hold=1\nlateStart=300\nprogress=0/3\nreport=x\\r\\n#0\\r\\n\ncancelReport=x\\r\\n#9 Megszakitva\\r\\n\n");
        bool cancelDisabled = false;
        // There is no release() in this look: the cancel request alone has to end the held call.
        // The button cancels without a question, unlike Escape, so the report is the one box seen.
        // A lost request could not produce the #9 text, because the ordinary report says #0.
        whenProgressShown([&](editor::UploadProgress& p) {
            QTest::mouseClick(p.megsemG, Qt::LeftButton);
            cancelDisabled = !p.megsemG->isEnabled();
        });
        testsupport::ModalAnswerer answer;
        w->feltoltG->click();

        QVERIFY(cancelDisabled);
        QVERIFY2(answer.seen().size() == 1, qPrintable(answer.seenTexts().join(u" | ")));
        QCOMPARE(answer.seen()[0].text, QStringLiteral("Hiba!\r#9 Megszakitva"));
        QVERIFY(inBrowseState(*w));
    }

    // Each row makes a different preparation step fail before the library is called.
    void failuresGiveTheCommandsBack_data()
    {
        QTest::addColumn<QString>("library");
        QTest::addColumn<QString>("blocker");   // a folder that makes the step fail
        QTest::addColumn<QString>("error");     // the top-level handler's text, or a part of it
        QTest::newRow("article file") << QString::fromLatin1(kPlain) << QStringLiteral("ARTICLE.TXT")
                                      << QStringLiteral("File access denied.");
        // Both placeholders are filled by one arg call, so a percent sign in the path is not taken
        // for another placeholder.
        QTest::newRow("library missing") << QStringLiteral("NoSuchRexon") << QString()
                                         << QStringLiteral("(NoSuchRexon, %1) nem tölthető be, ezért a "
                                                           "feltöltés nem lehetséges. Helye: %2.")
                                                .arg(common::sharedLibraryFileName(QStringLiteral("NoSuchRexon")),
                                                     QDir::toNativeSeparators(QCoreApplication::applicationDirPath()
                                                         + u'/' + common::sharedLibraryFileName(QStringLiteral("NoSuchRexon"))));
        QTest::newRow("old report stuck") << QString::fromLatin1(kPlain) << QStringLiteral("RAPORT.BAK")
                                          << QStringLiteral("RAPORT.BAK");
    }
    void failuresGiveTheCommandsBack()
    {
        QFETCH(QString, library);
        QFETCH(QString, blocker);
        QFETCH(QString, error);
        // The temporary byte array lives until start returns, and start copies the name into a
        // QString.
        start(library.toLatin1().constData());
        if (QTest::currentTestFailed())
            return;
        // No hold here: if the library were called by mistake it would return by itself, and the
        // test would fail instead of waiting.
        control("report=x\\r\\n#0\\r\\n\n");
        testsupport::writeAll(QStringLiteral("RAPORT.TXT"), "regi\r\n#0\r\n");
        if (!blocker.isEmpty()) {
            // The inner folder makes the blocker non-empty, so it can be neither overwritten as a
            // file nor removed as an empty folder.
            QVERIFY(QDir().mkpath(blocker + QStringLiteral("/inside")));
        }
        bool progressShown = false;
        whenProgressShown([&](editor::UploadProgress&) {
            progressShown = true;
            release();
        });
        testsupport::ModalAnswerer answer;
        w->feltoltG->click();

        QCOMPARE(answer.seen().size(), 1);
        QCOMPARE(answer.seen()[0].objectName, QStringLiteral("errorHandlerBox"));
        QVERIFY2(answer.seen()[0].text.contains(error), qPrintable(answer.seen()[0].text));
        QVERIFY(!progressShown);
        QVERIFY(calls().isEmpty());   // the library was not called
        // Whatever step failed, the earlier report must still be there under its own name with its
        // old content.
        QCOMPARE(testsupport::readAll(QStringLiteral("RAPORT.TXT")), QByteArray("regi\r\n#0\r\n"));
        QVERIFY(inBrowseState(*w));
        w->close();
        QVERIFY(!w->isVisible());
    }

    // Névjegy, from the window's pop-up menu: the version, the working folder and the library in
    // use, loaded now when no upload has loaded it yet.
    void aboutFromThePopupMenu()
    {
        start(kPlain);
        QVERIFY(!loader->isLoaded());
        QWidget* grid = w->DBGrid1->viewport();
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), grid->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(grid, &click);
        // The menu opens without blocking sendEvent, so the test waits for it and then sends the
        // key to the popup itself.
        QTRY_COMPARE(QApplication::activePopupWidget(), static_cast<QWidget*>(w->PMenu));
        testsupport::ModalAnswerer answer;
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_N);   // &Névjegy
        QTRY_COMPARE(answer.seen().size(), 1);

        QCOMPARE(answer.seen()[0].objectName, QStringLiteral("infoWindow"));
        const QStringList lines = answer.seen()[0].text.split(u'\n');
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[0], QStringLiteral("PLU feltöltő %1").arg(QLatin1String(common::kVersion)));
        QCOMPARE(lines[2], QStringLiteral("Adatmappa: %1").arg(QDir::toNativeSeparators(dir->path())));
        const QString prefix = QStringLiteral("Átviteli könyvtár: ");
        QVERIFY2(lines[3].startsWith(prefix), qPrintable(lines[3]));
        const QFileInfo library(lines[3].mid(prefix.size()));
        QVERIFY2(library.isAbsolute() && library.exists(), qPrintable(lines[3]));
        // The expected folder is made canonical because the path shown has its symbolic links
        // resolved.
        QCOMPARE(library.absolutePath(), QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath());
        // Only part of the name is compared, since prefix and suffix of a shared library differ
        // between platforms.
        QVERIFY2(library.fileName().contains(QLatin1String(kPlain)), qPrintable(lines[3]));
        QVERIFY(inBrowseState(*w));
    }

    // The expected time is elapsed time × records left / records sent since timing began. The
    // second case gives 30000 ms × 250 / 100 = 75000 ms, shown as 1:15; the 50 records sent before
    // timing began do not count towards the speed.
    void timeLeft()
    {
        struct Case {
            qint64 elapsedMs;
            int baseDone, done, total;
            const char* text;
        };
        const Case cases[] = {
            {10000, 0, 100, 500, "Hátralévő idő: kb. 0:40"},
            {30000, 50, 150, 400, "Hátralévő idő: kb. 1:15"},
            {1, 0, 1, 2, "Hátralévő idő: kb. 0:01"},      // rounded up, never 0:00 before the end
            {5000, 100, 100, 500, ""},                       // nothing sent since timing began
            {5000, 0, 500, 500, ""},                         // all sent
            {5000, 0, 0, 0, ""},                             // total not known yet
        };
        for (const Case& c : cases)
            QCOMPARE(editor::timeLeftText(c.elapsedMs, c.baseDone, c.done, c.total),
                     QString::fromUtf8(c.text));
        QCOMPARE(editor::sentText(3, 8179), QStringLiteral("Elküldve: 3 / 8179 PLU"));
    }
};

int main(int argc, char** argv)
{
    // The program's own application class is needed because failed uploads are expected to reach
    // its top-level handler and appear as errorHandlerBox.
    ui::Application app(argc, argv);
    // Fixes number and date formats, so results do not depend on the machine's locale.
    QLocale::setDefault(QLocale(QLocale::Hungarian, QLocale::Hungary));
    TestUpload t;
    return QTest::qExec(&t, argc, argv);
}

#include "UploadTest.moc"
