// The bulk change from the main window, by keyboard alone: rows selected with Shift, the dialog
// opened with Ctrl+T, a filter, a rule and a rounding chosen by the captions' letters, the
// preview, the change applied, and undone from the pop-up menu's restore. The Alt letters of the
// other windows' buttons.
#include "ModalAnswerer.h"
#include "PluFixture.h"
#include "TempDir.h"
#include "WindowUse.h"
#include "editor/BulkChangeDialog.h"
#include "editor/DocumentDialogs.h"
#include "editor/FoU.h"
#include "editor/PluGrid.h"
#include "editor/PluGridModel.h"
#include "editor/RestoreWindow.h"
#include "editor/UploadLogWindow.h"
#include "editor/UploadProgress.h"
#include "store/Backups.h"
#include "store/aU.h"
#include "ui/Application.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <map>
#include <memory>

using editortest::PluRow;

namespace {

// The fourth value is what the Gyüjtő filter is compared with: typing 1 finds PLU 7 and 10. The
// sixth is the price the expected previews are worked out from, and the last shows as the VAT
// letter, 0 as A and 3 as B. Changing a row here changes the expected texts in the tests below.
const std::vector<PluRow> kShop{
    {7, QStringLiteral("OLLÓ"), 1, 1, {}, 990, 0},
    {10, QStringLiteral("ALMA"), 2, 1, {}, 350, 3},
    {20, QStringLiteral("ŐSZIBARACK"), 2, 2, QStringLiteral("5990000000023"), 890, 3},
    {30, QStringLiteral("körte"), 2, 2, {}, 600, 3},
    {120, QStringLiteral("Őrölt kávé"), 3, 5, QStringLiteral("1234567890128"), 2490, 0},
};

QWidget* focused()
{
    return QApplication::focusWidget();
}

// Whether the window has the keyboard: the window system activates a window once it is shown.
bool hasKeyboard(QWidget& window)
{
    // Both conditions matter: a window can be active before any widget in it has the focus, and
    // key would then have nowhere to send its event.
    return QApplication::activeWindow() == &window && focused() && window.isAncestorOf(focused());
}

// The key goes to whatever holds the focus, as a real keyboard's would, so a step that leaves the
// focus in the wrong place shows up in the next one. Something must have the focus when this is
// called.
void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QTest::keyClick(focused(), k, mods);
}

void type(const QString& s)
{
    // Each character is sent as text with no key code, so letters that have no Qt key of their own
    // can be typed as well. The focus is looked up anew for each character.
    for (QChar ch : s)
        QTest::sendKeyEvent(QTest::Click, focused(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// The preview's rows as "PLU|old|new|change|VAT|refusal".
QStringList previewRows(QDialog& d)
{
    // The widgets are found by object name, so renaming one in the dialog makes this pointer null.
    auto* list = d.findChild<QTreeWidget*>(QStringLiteral("elonezetLista"));
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* it = list->topLevelItem(i);
        // Columns 1, 6 and 7 are left out; the refusal in column 8 is empty for a row that can be
        // changed.
        rows << QStringList{it->text(0), it->text(2), it->text(3), it->text(4), it->text(5), it->text(8)}
                    .join(u'|');
    }
    return rows;
}

QString summaryOf(QDialog& d)
{
    return d.findChild<QLabel*>(QStringLiteral("osszegzesL"))->text();
}

} // namespace

class TestBulkChangeWindow : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempWorkDir> dir;
    // The members are declared in the order they depend on one another: the module works on files
    // in the directory, and the window on the module.
    std::unique_ptr<store::TaF> module;
    std::unique_ptr<TFoF> w;

    // Brings up the main window on a fresh copy of kShop. The table has to be written before
    // FormCreate, and store::aF has to point at the module before the window is made. The focus
    // ends on the grid, where the tests' first key goes.
    void start()
    {
        dir = std::make_unique<testsupport::TempWorkDir>();
        editortest::writePluTable(kShop);
        module = std::make_unique<store::TaF>();
        store::aF = module.get();
        module->FormCreate();
        w = std::make_unique<TFoF>();
        QVERIFY(testsupport::clickToFront(*w));
        QTRY_VERIFY(w->activated());
        w->DBGrid1->setFocus(Qt::TabFocusReason);
        QCOMPARE(focused(), static_cast<QWidget*>(w->DBGrid1));
    }

    // Runs look on the bulk change window once it has the keyboard.
    void whenDialogShown(std::function<void(QDialog&)> look)
    {
        // The dialog is modal and may hold up the code that opens it, so the look has to come from
        // a timer running in the dialog's own event loop. Call this before the key that opens the
        // dialog.
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [timer, look] {
            auto* d = qobject_cast<editor::BulkChangeDialog*>(QApplication::activeModalWidget());
            if (d && d->isVisible() && hasKeyboard(*d)) {
                // The timer stops before look runs, because look waits with QTRY checks that keep
                // events going; a timer still ticking would start it a second time.
                timer->stop();
                timer->deleteLater();
                look(*d);
            }
        });
        timer->start(10);
    }

private slots:
    void cleanup()
    {
        // Taken down in the reverse order of start, with the global pointer cleared before the
        // module it points to is destroyed. QtTest calls this after each test, failed ones
        // included, so the next start finds nothing left over.
        w.reset();
        store::aF = nullptr;
        module.reset();
        dir.reset();
    }

    void keyboardAloneChangesAndUndoes()
    {
        start();
        const QString db = module->PluT.filePath();
        // The raw bytes are kept, so that the restore can be checked for bringing back the very
        // same file and not just equal rows.
        const QByteArray before = testsupport::readAll(db);
        QStringList rows;
        QString count;
        // The lambda only collects what it sees, and the comparisons come after the dialog has
        // closed: a failing QCOMPARE in here would return from the lambda alone and leave the
        // dialog open.
        whenDialogShown([&](QDialog& d) {
            key(Qt::Key_G, Qt::AltModifier); // &Gyüjtő
            type(QStringLiteral("1"));
            // Read as soon as the filter is typed, so the count is seen to follow the field before
            // any preview is asked for.
            count = d.findChild<QLabel*>(QStringLiteral("talalatL"))->text();
            key(Qt::Key_R, Qt::AltModifier); // Á&r
            key(Qt::Key_Down); // emelés százalékkal
            key(Qt::Key_V, Qt::AltModifier); // &Változás mértéke
            type(QStringLiteral("10"));
            key(Qt::Key_K, Qt::AltModifier); // &Kerekítés
            key(Qt::Key_Down); // 5 Ft
            key(Qt::Key_N, Qt::AltModifier); // Elő&nézet
            QTRY_VERIFY(!summaryOf(d).isEmpty()); // a button's letter clicks it a moment later
            rows = previewRows(d);
            key(Qt::Key_H, Qt::AltModifier); // Végre&hajtás
        });
        // This must exist before the dialog opens, as it has to deal with the box that reports the
        // outcome. It is ended below, before the restore, which has an answerer of its own.
        auto answer = std::make_unique<testsupport::ModalAnswerer>();
        QTest::keyClick(focused(), Qt::Key_T, Qt::ControlModifier);
        QTRY_COMPARE(answer->seen().size(), 1);
        const testsupport::SeenBox outcome = answer->seen()[0];
        answer.reset();
        QVERIFY2(!outcome.forced, qPrintable(outcome.objectName));
        QCOMPARE(count, QStringLiteral("A feltételeknek 2 termék felel meg."));
        // 990 Ft raised by 10 % is 1 089, which rounds to 1 090 at 5 Ft steps, a change of 100 /
        // 990 or 10,10 %. 350 Ft becomes 385, already a multiple of 5, so its change stays at
        // exactly 10 %.
        QCOMPARE(rows,
                 QStringList({QStringLiteral("7|990 Ft|1 090 Ft|+10,10 %|A|"),
                              QStringLiteral("10|350 Ft|385 Ft|+10,00 %|B|")}));
        QVERIFY2(outcome.text.startsWith(QStringLiteral("2 termék módosítva. Mentés előtte: MENTESEK/")),
                 qPrintable(outcome.text));
        std::vector<PluRow> expected = kShop;
        // Only the two filtered rows change; the whole table is compared, so a change to any other
        // row or field fails as well.
        expected[0].ar = 1090;
        expected[1].ar = 385;
        QCOMPARE(editortest::readPluTable(), expected);
        // The second row is PLU 10. Plain and no-break spaces are both removed, so the check
        // depends on the amount and not on how it is spaced.
        QCOMPARE(w->DBGrid1->model()->index(1, 4).data().toString().remove(QChar(0xa0)).remove(u' '),
                 QStringLiteral("385Ft"));
        // Exactly one backup for the whole change, not one for each product.
        const auto backups = store::listBackups(db);
        QCOMPARE(backups.size(), std::size_t(1));
        QCOMPARE(backups[0].reason, store::BackupReason::Bulk);

        // Undo: the pop-up menu (the keyboard's menu key), Visszaállítás…, the newest backup.
        QString listed;
        auto* timer = new QTimer(this);
        // The same polling as in whenDialogShown, for the restore window. listed is captured by
        // reference, and the test waits below until the restore is over, so it outlives the
        // timer's use of it.
        connect(timer, &QTimer::timeout, this, [timer, &listed] {
            auto* r = qobject_cast<editor::RestoreWindow*>(QApplication::activeModalWidget());
            if (r && r->isVisible() && hasKeyboard(*r)) {
                timer->stop();
                timer->deleteLater();
                // The first row is the newest backup, here the only one; column 2 holds the reason
                // it was made.
                listed = r->list()->item(0, 2)->text();
                key(Qt::Key_V, Qt::AltModifier); // &Visszaállítás…
            }
        });
        timer->start(10);
        // Two boxes appear during the restore, and the wait below ends only when both have been
        // seen.
        testsupport::ModalAnswerer restoreAnswers({QStringLiteral("Visszaállítás")});
        // The event is sent straight to the viewport with the keyboard as its reason, which is
        // what the menu key produces.
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(5, 5),
                                  w->DBGrid1->viewport()->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(w->DBGrid1->viewport(), &menuKey);
        QTRY_COMPARE(QApplication::activePopupWidget(), static_cast<QWidget*>(w->PMenu));
        // Inside an open menu the letter works without Alt, unlike the Alt+V pressed in the
        // restore window.
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_V); // &Visszaállítás…
        QTRY_VERIFY2(restoreAnswers.seen().size() == 2, qPrintable(restoreAnswers.seenTexts().join(u'\n')));
        QCOMPARE(listed, QStringLiteral("tömeges módosítás előtt"));
        QCOMPARE(testsupport::readAll(db), before);
        QCOMPARE(editortest::readPluTable(), kShop);
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(w.get()));
        QVERIFY(focused() && w->isAncestorOf(focused()));
    }

    // Rows chosen with Shift+Down are what the change starts from; a rule that would make a
    // price negative is shown in the preview and cannot be applied.
    void selectedRowsAndARefusal()
    {
        start();
        // The first Down moves from PLU 7 to 10, and the two with Shift extend the selection to 20
        // and 30.
        key(Qt::Key_Down);
        key(Qt::Key_Down, Qt::ShiftModifier);
        key(Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(w->DBGrid1->selectionModel()->selectedRows().size(), 3);
        const QByteArray before = testsupport::readAll(module->PluT.filePath());
        QString scope, summary;
        QStringList rows;
        // Starts as true so that the check at the end fails if the lambda never got to read the
        // button.
        bool applyEnabled = true;
        whenDialogShown([&](QDialog& d) {
            scope = d.findChild<QComboBox*>(QStringLiteral("hatokorE"))->currentText();
            key(Qt::Key_R, Qt::AltModifier);
            for (int i = 0; i < 4; ++i)
                key(Qt::Key_Down); // csökkentés forinttal
            key(Qt::Key_V, Qt::AltModifier);
            type(QStringLiteral("500"));
            key(Qt::Key_N, Qt::AltModifier);
            QTRY_VERIFY(!summaryOf(d).isEmpty());
            rows = previewRows(d);
            summary = summaryOf(d);
            applyEnabled = d.findChild<QPushButton*>(QStringLiteral("vegrehajtasG"))->isEnabled();
            key(Qt::Key_Escape);
        });
        QTest::keyClick(focused(), Qt::Key_T, Qt::ControlModifier);
        // The rows are filled while the dialog is still up, so a second wait is needed for it to
        // close.
        QTRY_VERIFY(!rows.isEmpty());
        QTRY_VERIFY(!QApplication::activeModalWidget());
        // Closed, the dialog leaves the keyboard where it was.
        QTRY_COMPARE(focused(), static_cast<QWidget*>(w->DBGrid1));
        QCOMPARE(QApplication::activeWindow(), static_cast<QWidget*>(w.get()));
        QCOMPARE(scope, QStringLiteral("A táblázatban kijelölt 3 sor"));
        // Taking 500 Ft off leaves -150 for PLU 10, so its new price and change stay empty and the
        // reason is given. 890 becomes 390, a change of 500 / 890 or 56,18 %, and 600 becomes 100,
        // or 83,33 %.
        QCOMPARE(rows,
                 QStringList({QStringLiteral("10|350 Ft|||B|az ár negatív lenne"),
                              QStringLiteral("20|890 Ft|390 Ft|-56,18 %|B|"),
                              QStringLiteral("30|600 Ft|100 Ft|-83,33 %|B|")}));
        // One refused row blocks the whole change, although the other two could be made.
        QVERIFY(!applyEnabled);
        QVERIFY2(summary.contains(QStringLiteral("PLU 10 ALMA: az ár negatív lenne")), qPrintable(summary));
        QCOMPARE(testsupport::readAll(module->PluT.filePath()), before);
        // With nothing applied, no backup may be left either.
        QVERIFY(store::listBackups(module->PluT.filePath()).empty());
    }

    // The other windows' buttons answer Alt letters as the main window's do: every button has
    // one, none is shared with another button or a field's label of the same window, and the
    // closing button's letter acts at once.
    void everyButtonHasItsOwnAltLetter()
    {
        start();
        const QString db = module->PluT.filePath();
        struct Case {
            const char* window;
            // Makes a new window, which the loop takes over and deletes at the end of its round;
            // Qt then also removes it from the main window's children.
            std::function<QDialog*()> make;
            Qt::Key closing;
            QDialog::DialogCode result;
        };
        bool cancelAsked = false;
        const Case cases[] = {
            {"upload log", [&] { return new editor::UploadLogWindow(QStringLiteral("."), w.get()); },
             Qt::Key_B, QDialog::Accepted},
            {"restore", [&] { return new editor::RestoreWindow(db, w.get()); }, Qt::Key_B, QDialog::Rejected},
            {"bulk change", [&] { return new editor::BulkChangeDialog({}, {}, w.get()); }, Qt::Key_S,
             QDialog::Rejected},
            {"labels", [&] { return new editor::LabelsDialog(module->PluT, {}, {}, w.get()); }, Qt::Key_S,
             QDialog::Rejected},
            // The upload goes on until the library returns: the letter asks it to stop.
            {"upload progress",
             [&] {
                 auto* p = new editor::UploadProgress(true, true, w.get());
                 connect(p, &editor::UploadProgress::cancelRequested, p, [&] { cancelAsked = true; });
                 return p;
             },
             Qt::Key_M, QDialog::Rejected},
        };
        for (const Case& c : cases) {
            std::unique_ptr<QDialog> d(c.make());
            // Maps each letter to the caption that holds it. emplace refuses a letter already
            // taken, and the earlier caption is still there to be named in the message.
            std::map<QKeySequence, QString> owners;
            QStringList bare;
            for (QWidget* child : d->findChildren<QWidget*>()) {
                QString text;
                // QAbstractButton takes in check boxes and radio buttons as well as push buttons.
                // A label counts only if it has a buddy, since otherwise its letter would have no
                // field to go to.
                if (auto* b = qobject_cast<QAbstractButton*>(child); b && !b->text().isEmpty())
                    text = b->text();
                else if (auto* l = qobject_cast<QLabel*>(child); l && l->buddy())
                    text = l->text();
                if (text.isEmpty())
                    continue;
                const QKeySequence letter = QKeySequence::mnemonic(text);
                if (letter.isEmpty()) {
                    bare << text;
                    continue;
                }
                QVERIFY2(
                    owners.emplace(letter, text).second,
                    qPrintable(
                        QStringLiteral("%1: %2 and %3").arg(QLatin1String(c.window), owners[letter], text)));
            }
            QVERIFY2(bare.isEmpty(), qPrintable(QLatin1String(c.window) + u':' + u' ' + bare.join(u',')));
            // open returns at once, unlike exec, so the test can go on pressing keys itself.
            d->open();
            QTRY_VERIFY(hasKeyboard(*d));
            key(c.closing, Qt::AltModifier);
            // The progress window does not close on its letter: the request is signalled and the
            // button goes grey, so it cannot be asked twice. The checks for a closed window do not
            // apply to it.
            if (qobject_cast<editor::UploadProgress*>(d.get())) {
                QVERIFY2(cancelAsked, c.window);
                QVERIFY(!d->findChild<QPushButton*>(QStringLiteral("megsemG"))->isEnabled());
                continue;
            }
            // There is no waiting here: the window has to be gone by the time the key press
            // returns.
            QVERIFY2(!d->isVisible(), c.window);
            QCOMPARE(d->result(), int(c.result));
        }
    }
};

int main(int argc, char** argv)
{
    ui::Application app(argc, argv);
    // The expected texts have Hungarian grouping and decimal commas, so the locale is fixed before
    // any window is made, whatever the machine is set to.
    QLocale::setDefault(QLocale(QLocale::Hungarian, QLocale::Hungary));
    TestBulkChangeWindow t;
    return QTest::qExec(&t, argc, argv);
}

#include "BulkChangeWindowTest.moc"
