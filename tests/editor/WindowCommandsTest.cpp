// The main window's pop-up menu commands beside the settings (find, CSV import and export, help)
// and its minimum size, driven through the keyboard as a user drives them.
#include "ModalAnswerer.h"
#include "PluFixture.h"
#include "TempDir.h"
#include "TimedKeys.h"
#include "WindowUse.h"
#include "editor/BadRowsWindow.h"
#include "editor/CsvFileDialogs.h"
#include "editor/CurrencyEdit.h"
#include "editor/FindBar.h"
#include "editor/FoU.h"
#include "editor/HelpGuide.h"
#include "editor/HelpWindow.h"
#include "editor/LimitedEdit.h"
#include "editor/PluGrid.h"
#include "editor/PluGridModel.h"
#include "editor/PluSave.h"
#include "editor/SpinEdit.h"
#include "settings/beallitU.h"
#include "store/aU.h"
#include "ui/Application.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QWindow>

#include <algorithm>
#include <memory>

using editortest::PluRow;

Q_DECLARE_METATYPE(std::vector<PluRow>)
Q_DECLARE_METATYPE(PluRow)

namespace {

QWidget* focused()
{
    return QApplication::focusWidget();
}

// Whether a line edit shows its first character while the cursor stands after the last one,
// that is whether the whole text fits without scrolling.
bool showsFirstCharacter(QLineEdit* e)
{
    e->end(false);
    e->grab(); // the scroll offset is settled when the field is drawn
    return e->cursorPositionAt(QPoint(e->contentsRect().left() + 1, e->height() / 2)) == 0;
}

// Key presses go where the keyboard sends them: to the focused widget, else the window.
QWidget* keyTarget(QWidget* window)
{
    QWidget* f = QApplication::focusWidget();
    return f ? f : window;
}

void typeText(QWidget* window, const QString& s)
{
    for (QChar ch : s)
        QTest::sendKeyEvent(QTest::Click, keyTarget(window), Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// A key for this window: it must have the keyboard. A message that closed just before has
// given it back by the time the window system delivers the key.
void press(QWidget* window, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QTRY_VERIFY2(QApplication::activeWindow() == window, "the window does not have the keyboard");
    QTest::keyClick(keyTarget(window), key, mods);
}

// Keys through the window system, as a keyboard or a scanner sends them, `gapMs` apart; "\t" is
// Tab, "\r" Return, "^X" Alt+X. Each key carries the time it would have had, not the time the
// test got round to it, so that a stalled test process does not turn a scan into typing. One
// call is one burst: the next starts at the window system's present time (never before the
// last key), so no key goes back in time against the ones QTest stamps.
void keys(QWidget* window, const QString& s, int gapMs = 0)
{
    static ulong last = 0;
    ulong at = std::max(testsupport::windowSystemTime(), last);
    QWindow* win = window->windowHandle();
    for (int i = 0; i < s.size(); ++i) {
        if (gapMs > 0) {
            QTest::qWait(gapMs); // what the program does in between still gets its time
            at += ulong(gapMs);
        }
        // Named keys carry the text QTest gives them.
        const auto named = [&](Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
            const char ascii = QTest::keyToAscii(key);
            testsupport::keyClickAt(win, at, key, ascii ? QString(QChar::fromLatin1(ascii)) : QString(), mods);
        };
        if (s[i] == u'\t') {
            named(Qt::Key_Tab);
        } else if (s[i] == u'\r') {
            named(Qt::Key_Return);
        } else if (s[i] == u'^' && i + 1 < s.size()) {
            ++i;
            named(Qt::Key(Qt::Key_A + (s[i].toUpper().unicode() - 'A')), Qt::AltModifier);
        } else {
            testsupport::keyClickAt(win, at, Qt::Key_unknown, QString(s[i]));
        }
    }
    last = at;
}

const std::vector<PluRow> kShop{
    {7, QStringLiteral("OLLÓ"), 1, 1, {}, 990, 0},
    {10, QStringLiteral("ALMA"), 2, 1, {}, 350, 3},
    {20, QStringLiteral("ŐSZIBARACK"), 2, 2, QStringLiteral("5990000000023"), 890, 3},
    {30, QStringLiteral("körte"), 2, 2, {}, 600, 3},
    {120, QStringLiteral("Őrölt kávé"), 3, 5, QStringLiteral("1234567890128"), 2490, 0},
};

const QByteArray kHeader = "PLU sz.;Név;ÁFA;Gyüjtő;Ár;Vonalkód;Tiz.p.\r\n";

} // namespace

class TestWindowCommands : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempWorkDir> dir;
    std::unique_ptr<store::TaF> module;
    std::unique_ptr<TFoF> w;
    QString chosenFile;

    store::Table& table() { return module->PluT; }
    qint32 currentPlu() { return table().fieldByName(QStringLiteral("PluSz")).asInteger(); }
    int gridRow() { return w->DBGrid1->currentIndex().row(); }

    void start(const std::vector<PluRow>& rows, bool clickGrid = true)
    {
        dir = std::make_unique<testsupport::TempWorkDir>();
        editortest::writePluTable(rows);
        module = std::make_unique<store::TaF>();
        store::aF = module.get();
        module->FormCreate();
        w = std::make_unique<TFoF>();
        // The file dialogs answer with whatever the test put in chosenFile.
        w->setCsvFileDialogs(
            {[this](QWidget*) { return chosenFile; }, [this](QWidget*) { return chosenFile; }});
        QVERIFY(testsupport::clickToFront(*w));
        QTRY_VERIFY(w->activated());
        QVERIFY(table().active());
        if (!clickGrid)
            return;
        // As a user would: a click into the grid puts the focus there.
        QTest::mouseClick(w->DBGrid1->viewport(), Qt::LeftButton, {},
                          w->DBGrid1->visualRect(w->DataSource1->index(0, 1)).center());
        QVERIFY(w->DBGrid1->hasFocus());
    }

    void openFind()
    {
        press(w.get(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(w->keresSor->isVisible());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->keresSor->line()));
    }

    std::vector<PluRow> tableRows() { return editortest::readPluTable(); }

    // A button's Alt shortcut, as typed: the button shows itself pressed, then clicks.
    void altPress(QPushButton* button, Qt::Key key)
    {
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        press(w.get(), key, Qt::AltModifier);
        QTRY_COMPARE(clicked.count(), 1);
    }

private slots:
    void cleanup()
    {
        w.reset();
        module.reset();
        store::aF = nullptr;
        dir.reset();
        chosenFile.clear();
    }

    void findByEachKind_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint32>("found"); // 0: no match, the record stays
        QTest::addColumn<bool>("byName");
        QTest::newRow("plain letters find accented capitals") << "oszi" << 20 << false;
        QTest::newRow("accented small letter finds the capital") << "ősz" << 20 << false;
        QTest::newRow("accents typed, none stored") << "ÓLLÓ" << 7 << false;
        QTest::newRow("part of a name") << "kave" << 120 << false;
        QTest::newRow("PLU number prefix") << "12" << 120 << false;
        QTest::newRow("barcode prefix") << "5990" << 20 << false;
        QTest::newRow("barcode digits inside only") << "890128" << 0 << false;
        QTest::newRow("no match") << "xyz" << 0 << false;
        QTest::newRow("name order: first in that order") << "o" << 0 << true;
    }
    void findByEachKind()
    {
        QFETCH(QString, typed);
        QFETCH(qint32, found);
        QFETCH(bool, byName);
        start(kShop);
        if (byName)
            w->rendez(1);
        const QString index = table().indexName();
        table().last();
        const qint32 before = currentPlu();
        const QByteArray stored = testsupport::readAll(QStringLiteral("PLU.db"));
        openFind();
        typeText(w.get(), typed);
        QCOMPARE(w->keresSor->text(), typed);
        if (byName) {
            // The first row of the name order whose name holds an o, ó, ö or ő.
            int expected = -1;
            for (int r = 0; r < w->DataSource1->rowCount() && expected < 0; ++r)
                if (editor::foldForSearch(w->DataSource1->index(r, 1).data().toString()).contains(u'o'))
                    expected = r;
            QCOMPARE(gridRow(), expected);
            QCOMPARE(table().currentRow(), expected);
        } else if (found) {
            QCOMPARE(currentPlu(), found);
            QCOMPARE(w->DataSource1->index(gridRow(), 0).data().toString(), QString::number(found));
        } else {
            QCOMPARE(currentPlu(), before);
            QCOMPARE(w->keresSor->findChild<QLabel*>(QStringLiteral("keresMegj"))->text(),
                     QStringLiteral("Nincs találat"));
        }
        // Browsing only: the order, the titles and the file stay as they were.
        QCOMPARE(table().indexName(), index);
        QCOMPARE(testsupport::readAll(QStringLiteral("PLU.db")), stored);
        QVERIFY(gombokBe);
    }

    void nextWrapsAndEscapeCloses()
    {
        start({{1, QStringLiteral("alma")},
               {2, QStringLiteral("körte")},
               {3, QStringLiteral("Almás pite")},
               {4, QStringLiteral("ÁLMALÉ")},
               {5, QStringLiteral("szilva")}});
        openFind();
        typeText(w.get(), QStringLiteral("alma"));
        QCOMPARE(currentPlu(), 1);
        press(w.get(), Qt::Key_Return);
        QCOMPARE(currentPlu(), 3);
        press(w.get(), Qt::Key_F3);
        QCOMPARE(currentPlu(), 4);
        press(w.get(), Qt::Key_F3);
        QCOMPARE(currentPlu(), 1); // past the last match, from the top again
        QCOMPARE(gridRow(), 0);
        press(w.get(), Qt::Key_Escape);
        QVERIFY(!w->keresSor->isVisible());
        QVERIFY(w->DBGrid1->hasFocus());
        QCOMPARE(table().state(), store::Table::State::Browse);
        // F3 with the line closed opens it again and goes on with the same text.
        press(w.get(), Qt::Key_F3);
        QVERIFY(w->keresSor->isVisible());
        QCOMPARE(currentPlu(), 3);
        // A record changed meanwhile is found by its new name.
        table().setCurrentRow(4);
        table().edit();
        table().fieldByName(QStringLiteral("nev")).setAsString(QStringLiteral("almaszósz"));
        table().post();
        table().setCurrentRow(3);
        press(w.get(), Qt::Key_F3);
        QCOMPARE(currentPlu(), 5);
        press(w.get(), Qt::Key_F3);
        QCOMPARE(currentPlu(), 1);
    }

    void findIsForTheBrowseStateOnly()
    {
        start(kShop);
        openFind();
        typeText(w.get(), QStringLiteral("kör"));
        QCOMPARE(currentPlu(), 30);
        // New PLU closes the line; in the edit state Ctrl+F and F3 do nothing.
        QTest::mouseClick(w->ujG, Qt::LeftButton);
        QVERIFY(!gombokBe);
        QVERIFY(!w->keresSor->isVisible());
        w->nevE->setFocus(Qt::TabFocusReason);
        const qint32 current = currentPlu();
        press(w.get(), Qt::Key_F, Qt::ControlModifier);
        press(w.get(), Qt::Key_F3);
        QVERIFY(!w->keresSor->isVisible());
        QCOMPARE(currentPlu(), current);
        QVERIFY(!w->keresG->isEnabled() && !w->importG->isEnabled() && !w->exportG->isEnabled());
        QVERIFY(w->sugoG->isEnabled() && w->beallitG->isEnabled());
    }

    void importGoodFileKeepsTheCurrentRecord()
    {
        start(kShop);
        w->rendez(1);
        table().setCurrentRow(2);
        const qint32 current = currentPlu();
        chosenFile = dir->file(QStringLiteral("lista.csv"));
        testsupport::writeAll(chosenFile,
                              kHeader
                                  + "30;körte vilmos;B;2;650 Ft;;3\r\n"
                                    "40;Zöldség mix;A;4;1 200;5990000000030;2\r\n");
        testsupport::ModalAnswerer answerer({QStringLiteral("Hozzáadás"), QStringLiteral("Rendben")});
        press(w.get(), Qt::Key_I, Qt::ControlModifier);
        QCOMPARE(answerer.seenTexts().size(), 2);
        QVERIFY(answerer.seen()[0].text.contains(QStringLiteral("„lista.csv”")));
        QCOMPARE(answerer.seen()[1].text,
                 QStringLiteral("2 PLU betöltve: 1 új, 1 módosítva, 0 változatlan."));
        std::vector<PluRow> expected = kShop;
        expected[3].nev = QStringLiteral("körte vilmos");
        expected[3].ar = 650;
        expected.insert(expected.end() - 1,
                        {40, QStringLiteral("Zöldség mix"), 1, 4, QStringLiteral("5990000000030"), 1200, 2});
        QCOMPARE(tableRows(), expected);
        // The grid shows the result at once, in the order it had, on the same record.
        QCOMPARE(w->DataSource1->rowCount(), 6);
        QCOMPARE(table().indexName(), QStringLiteral("nevidx"));
        QCOMPARE(currentPlu(), current);
        QCOMPARE(gridRow(), table().currentRow());
        bool shown = false;
        for (int r = 0; r < 6; ++r)
            shown = shown || w->DataSource1->index(r, 1).data().toString() == QStringLiteral("Zöldség mix");
        QVERIFY(shown);
    }

    void importBadFileChangesNothingAndListsEveryRow()
    {
        start(kShop);
        const QByteArray stored = testsupport::readAll(QStringLiteral("PLU.db"));
        chosenFile = dir->file(QStringLiteral("hibas.csv"));
        testsupport::writeAll(chosenFile,
                              kHeader
                                  + "50;jó sor;A;1;100;;0\r\n"
                                    "x;betű a számban;A;1;100;;0\r\n"
                                    "51;jó sor;A;1;100;;0\r\n"
                                    "9000;túl nagy;A;1;100;;0\r\n");
        QApplication::clipboard()->clear();
        QString listed, copied;
        bool sawWindow = false;
        // The bad rows' window: read it, copy its text as a user would, close it.
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* bad = qobject_cast<editor::BadRowsWindow*>(QApplication::activeModalWidget());
            if (!bad || !bad->isVisible())
                return;
            sawWindow = true;
            listed = bad->rowsText();
            bad->findChild<QPushButton*>(QStringLiteral("masolG"))->click();
            copied = QApplication::clipboard()->text();
            bad->findChild<QPushButton*>(QStringLiteral("rendbenG"))->click();
        });
        poll.start(20);
        testsupport::ModalAnswerer answerer({QStringLiteral("Hozzáadás")});
        press(w.get(), Qt::Key_I, Qt::ControlModifier);
        poll.stop();
        QVERIFY(sawWindow);
        const QStringList lines = listed.split(u'\n');
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].startsWith(QStringLiteral("3. sor:")), qPrintable(listed));
        QVERIFY2(lines[1].startsWith(QStringLiteral("5. sor:")), qPrintable(listed));
        QVERIFY(copied.contains(QStringLiteral("Hibás sorok: 2")));
        QVERIFY2(copied.contains(QDir::toNativeSeparators(chosenFile)), qPrintable(copied));
        QVERIFY(copied.contains(listed));
        QCOMPARE(testsupport::readAll(QStringLiteral("PLU.db")), stored);
        QCOMPARE(w->DataSource1->rowCount(), int(kShop.size()));
    }

    void replaceOnlyAfterTheSecondQuestion()
    {
        start(kShop);
        chosenFile = dir->file(QStringLiteral("uj.csv"));
        testsupport::writeAll(chosenFile, kHeader + "10;ALMA;B;1;350;;3\r\n");
        {
            testsupport::ModalAnswerer answerer({QStringLiteral("Csere…"), QStringLiteral("Mégsem")});
            press(w.get(), Qt::Key_I, Qt::ControlModifier);
            QCOMPARE(answerer.seen().size(), 2);
            QCOMPARE(answerer.seen()[1].objectName, QStringLiteral("csereKerdes"));
            QVERIFY(
                answerer.seen()[1].text.contains(QStringLiteral("mostani 5 PLU-ja közül 4 nincs a fájlban")));
            QCOMPARE(tableRows(), kShop);
        }
        {
            // Escape on the first question, or a dialog closed without a file: nothing happens.
            testsupport::ModalAnswerer answerer({QStringLiteral("Mégsem")});
            press(w.get(), Qt::Key_I, Qt::ControlModifier);
            chosenFile.clear();
            press(w.get(), Qt::Key_I, Qt::ControlModifier);
            QCOMPARE(answerer.seen().size(), 1);
            QCOMPARE(tableRows(), kShop);
        }
        chosenFile = dir->file(QStringLiteral("uj.csv"));
        testsupport::ModalAnswerer answerer(
            {QStringLiteral("Csere…"), QStringLiteral("Csere"), QStringLiteral("Rendben")});
        press(w.get(), Qt::Key_I, Qt::ControlModifier);
        QCOMPARE(answerer.seen().size(), 3);
        QCOMPARE(answerer.seen()[2].text,
                 QStringLiteral("1 PLU betöltve: 0 új, 0 módosítva, 1 változatlan, 4 törölve."));
        // Both questions answer to the keyboard: every button has its Alt letter.
        for (int i : {0, 1})
            for (const QString& caption : answerer.seen()[i].buttons)
                QVERIFY2(caption.contains(u'&'), qPrintable(caption));
        QCOMPARE(tableRows(), (std::vector<PluRow>{{10, QStringLiteral("ALMA"), 2, 1, {}, 350, 3}}));
        QCOMPARE(w->DataSource1->rowCount(), 1);
        QCOMPARE(currentPlu(), 10);
    }

    void exportThenImportGivesTheSameTable()
    {
        start(kShop);
        chosenFile = dir->file(QStringLiteral("ki.csv"));
        {
            testsupport::ModalAnswerer answerer({QStringLiteral("Rendben")});
            press(w.get(), Qt::Key_E, Qt::ControlModifier);
            QCOMPARE(answerer.seen().size(), 1);
            // The path as the user's system writes it (backslashes on Windows).
            QCOMPARE(answerer.seen()[0].text,
                     QStringLiteral("5 PLU kiírva: ") + QDir::toNativeSeparators(chosenFile));
        }
        // The user changes the list, then takes the exported one back in place of it.
        table().setCurrentRow(0);
        table().del();
        table().setCurrentRow(1);
        table().edit();
        table().fieldByName(QStringLiteral("nev")).setAsString(QStringLiteral("más"));
        table().post();
        QVERIFY(tableRows() != kShop);
        {
            testsupport::ModalAnswerer answerer(
                {QStringLiteral("Csere…"), QStringLiteral("Csere"), QStringLiteral("Rendben")});
            press(w.get(), Qt::Key_I, Qt::ControlModifier);
            QCOMPARE(answerer.seen().size(), 3);
            QCOMPARE(tableRows(), kShop);
            QCOMPARE(w->DataSource1->rowCount(), int(kShop.size()));
        }
        // Writing over the table file itself is refused.
        chosenFile = QStringLiteral("PLU.db");
        const QByteArray stored = testsupport::readAll(chosenFile);
        testsupport::ModalAnswerer refused;
        press(w.get(), Qt::Key_E, Qt::ControlModifier);
        QCOMPARE(refused.seen().size(), 1);
        QCOMPARE(refused.seen()[0].objectName, QStringLiteral("errorBox"));
        QCOMPARE(testsupport::readAll(chosenFile), stored);
    }

    void helpOnF1()
    {
        start(kShop);
        press(w.get(), Qt::Key_F1);
        editor::HelpWindow* help = w->helpWindow();
        QVERIFY(help);
        QTRY_VERIFY(help->isVisible());
        // In the browse state the guide opens at its start, naming the working folder.
        const editor::HelpGuide& guide = editor::HelpGuide::builtIn();
        QCOMPARE(help->currentPart(), guide.sections().first().id);
        QVERIFY(help->plainText().contains(QDir::toNativeSeparators(QDir::currentPath())));
        QVERIFY(help->plainText().contains(QStringLiteral("A munkamappa")));
        // The menu lists every command, each with its shortcut.
        QStringList menu;
        for (QAction* a : w->PMenu->actions())
            if (!a->isSeparator())
                menu << a->text() + u'|' + a->shortcut().toString();
        QCOMPARE(menu.first(), QStringLiteral("&Beállítás|Ctrl+B"));
        for (const char* item :
             {"&Névjegy|Ctrl+N", "&Keresés…|Ctrl+F", "Következő &találat|F3", "&Importálás fájlból…|Ctrl+I",
              "&Exportálás CSV-be…|Ctrl+E", "Feltöltési nap&ló|Ctrl+L", "&Visszaállítás…|Ctrl+R", "&Súgó|F1"})
            QVERIFY2(menu.contains(QString::fromUtf8(item)), item);
        // Every command of the window, button or menu, has a part of the guide under its name,
        // and a menu command's key is named in the menu's chapter.
        const QString menuChapter =
            guide.text(guide.indexOf(QStringLiteral("a-felugró-menü-parancsai")), true);
        QStringList commands;
        for (QPushButton* b : {w->ujG, w->modositG, w->mentG, w->megsemG, w->feltoltG, w->KilepG})
            commands << b->text();
        for (QAction* a : w->PMenu->actions()) {
            if (a->isSeparator())
                continue;
            commands << a->text();
            const QString key = a->shortcut().toString();
            QVERIFY2(!key.isEmpty(), qPrintable(a->text()));
            QVERIFY2(menuChapter.contains(QStringLiteral("| %1 |").arg(key)), qPrintable(key));
        }
        for (QString c : commands) {
            c.remove(u'&').remove(u'…');
            bool found = false;
            for (const editor::HelpSection& s : guide.sections())
                found = found || (s.level == 3 && s.title.startsWith(c));
            QVERIFY2(found, qPrintable(c));
        }
    }

    void helpFitsTheStateAndIsSearchable()
    {
        start(kShop);
        altPress(w->modositG, Qt::Key_M);
        press(w.get(), Qt::Key_F1);
        editor::HelpWindow* help = w->helpWindow();
        QTRY_VERIFY(help && help->isVisible());
        QCOMPARE(help->currentPart(), editor::helpIdEditing());
        QVERIFY(help->plainText().contains(QStringLiteral("Ilyen PLU szám már van!")));
        // Typing in the search line keeps the parts that hold the words and shows the first.
        auto* line = help->findChild<QLineEdit*>(QStringLiteral("sugoKereses"));
        auto* tree = help->findChild<QTreeWidget*>(QStringLiteral("sugoFejezetek"));
        QVERIFY(line && tree);
        // The help takes the keyboard when it opens, in its search line.
        QTRY_VERIFY(help->isActiveWindow());
        QCOMPARE(focused(), static_cast<QWidget*>(line));
        typeText(help, QStringLiteral("dialout"));
        QCOMPARE(line->text(), QStringLiteral("dialout"));
        QStringList shown;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if (!(*it)->isHidden() && (*it)->childCount() == 0)
                shown << (*it)->text(0);
        QVERIFY2(shown.contains(QStringLiteral("#3 A soros port nem nyitható meg")),
                 qPrintable(shown.join(u',')));
        QVERIFY2(!shown.contains(QStringLiteral("Mentés (Alt+S)")), qPrintable(shown.join(u',')));
        QVERIFY(help->plainText().contains(QStringLiteral("dialout")));
    }

    // The keyboard alone reaches every command of the pop-up menu, also without a Menu key.
    void menuCommandsByTheirKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("window");
        QTest::newRow("Beállítás") << int(Qt::Key_B) << "beallitF";
        QTest::newRow("Névjegy") << int(Qt::Key_N) << "infoWindow";
        QTest::newRow("Feltöltési napló") << int(Qt::Key_L) << "feltoltesiNaplo";
        QTest::newRow("Visszaállítás") << int(Qt::Key_R) << "visszaallitas";
    }
    void menuCommandsByTheirKeys()
    {
        QFETCH(int, key);
        start(kShop);
        // The settings dialog too is made by the window when first asked for.
        testsupport::ModalAnswerer answerer({}, 300);
        press(w.get(), Qt::Key(key), Qt::ControlModifier);
        QTRY_COMPARE(answerer.seen().size(), 1);
        QTEST(answerer.seen()[0].objectName, "window");
        QVERIFY(!w->PMenu->isVisible());
    }

    // Alt+S saves without leaving the field it is pressed in: the number fields are corrected
    // and a price out of range is refused, as leaving the field would do.
    void altSaveKeepsTheRegistersLimits_data()
    {
        QTest::addColumn<int>("tabs"); // from the VAT field to the one Alt+S is pressed in
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<PluRow>("saved");
        const QString tej = QStringLiteral("Tej");
        QTest::newRow("PLU number 9000") << -2 << "kodE"
                                         << "9000" << PluRow{8179, tej, 2, 1, {}, 0, 3};
        QTest::newRow("PLU number 0") << -2 << "kodE"
                                      << "0" << PluRow{1, tej, 2, 1, {}, 0, 3};
        QTest::newRow("PLU number -5") << -2 << "kodE"
                                       << "-5" << PluRow{1, tej, 2, 1, {}, 0, 3};
        QTest::newRow("department 13") << 1 << "gyujtoE"
                                       << "13" << PluRow{121, tej, 2, 12, {}, 0, 3};
        QTest::newRow("department 0") << 1 << "gyujtoE"
                                      << "0" << PluRow{121, tej, 2, 1, {}, 0, 3};
        QTest::newRow("price at the limit") << 2 << "arE"
                                            << "9999999" << PluRow{121, tej, 2, 1, {}, 9999999, 3};
    }
    void altSaveKeepsTheRegistersLimits()
    {
        QFETCH(int, tabs);
        QFETCH(PluRow, saved);
        start(kShop);
        altPress(w->ujG, Qt::Key_U);
        press(w.get(), Qt::Key_Tab);
        typeText(w.get(), QStringLiteral("Tej"));
        press(w.get(), Qt::Key_Tab);
        typeText(w.get(), QStringLiteral("B"));
        for (int i = 0; i < std::abs(tabs); ++i)
            press(w.get(), Qt::Key_Tab, tabs < 0 ? Qt::ShiftModifier : Qt::NoModifier);
        press(w.get(), Qt::Key_A, Qt::ControlModifier);
        QFETCH(QString, typed);
        typeText(w.get(), typed);
        QTEST(focused()->objectName(), "field");
        altPress(w->mentG, Qt::Key_S);
        QVERIFY(gombokBe);
        std::vector<PluRow> expected = kShop;
        expected.push_back(saved);
        std::sort(expected.begin(), expected.end(),
                  [](const PluRow& a, const PluRow& b) { return a.plu < b.plu; });
        QCOMPARE(tableRows(), expected);
    }

    void altSaveRefusesAPriceOutOfRange_data()
    {
        QTest::addColumn<int>("tabs"); // from the name field, where Modify puts the keyboard
        QTest::addColumn<double>("price");
        QTest::newRow("from the name field, over the limit") << 0 << 12345678.0;
        QTest::newRow("from the price field, over the limit") << 3 << 12345678.0;
        QTest::newRow("from the PLU number field, negative") << -1 << -5.0;
    }
    void altSaveRefusesAPriceOutOfRange()
    {
        QFETCH(int, tabs);
        QFETCH(double, price);
        // A table of another program may hold a price the register refuses.
        std::vector<PluRow> rows = kShop;
        rows[0].ar = price;
        start(rows);
        press(w.get(), Qt::Key_Home);
        QCOMPARE(currentPlu(), 7);
        press(w.get(), Qt::Key_Return);
        QCOMPARE(focused(), static_cast<QWidget*>(w->nevE));
        for (int i = 0; i < std::abs(tabs); ++i)
            press(w.get(), Qt::Key_Tab, tabs < 0 ? Qt::ShiftModifier : Qt::NoModifier);
        testsupport::ModalAnswerer answerer;
        altPress(w->mentG, Qt::Key_S);
        QTRY_COMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.seen()[0].objectName, QStringLiteral("errorHandlerBox"));
        QCOMPARE(answerer.seen()[0].text, QStringLiteral("Az értéknek 0 és 9999999 között kell lennie."));
        QVERIFY(!gombokBe);
        // The message closed, the keyboard is in the field it names.
        QTRY_COMPARE(focused(), static_cast<QWidget*>(w->arE));
        QCOMPARE(QApplication::activeWindow(), static_cast<QWidget*>(w.get()));
        QCOMPARE(tableRows(), rows);
    }

    // An emptied PLU number reads as 1 while the lookup misses it: the table refuses the key.
    // Neither correcting the number nor Cancel then New PLU meets that refusal again.
    void keyViolationIsSaidAndDoesNotStick()
    {
        start({{1, QStringLiteral("első")}, {2, QStringLiteral("második")}});
        auto emptyNumberAndSave = [&](const QString& name) {
            altPress(w->ujG, Qt::Key_U);
            QCOMPARE(focused(), static_cast<QWidget*>(w->kodE));
            press(w.get(), Qt::Key_Backspace); // the proposed number was selected
            QCOMPARE(w->kodE->text(), QString());
            press(w.get(), Qt::Key_Tab);
            typeText(w.get(), name);
            press(w.get(), Qt::Key_Tab);
            typeText(w.get(), QStringLiteral("A"));
            testsupport::ModalAnswerer answerer;
            altPress(w->mentG, Qt::Key_S);
            QTRY_COMPARE(answerer.seen().size(), 1);
            QCOMPARE(answerer.seen()[0].objectName, QStringLiteral("errorHandlerBox"));
            QCOMPARE(answerer.seen()[0].text, editor::keyViolationText(1));
            QVERIFY(!gombokBe);
            QCOMPARE(w->nevE->text(), name);
        };
        emptyNumberAndSave(QStringLiteral("harmadik"));
        // The message closed, the keyboard is back in the window; corrected, the same input saves.
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(w.get()));
        w->kodE->setFocus(Qt::MouseFocusReason);
        typeText(w.get(), QStringLiteral("3"));
        altPress(w->mentG, Qt::Key_S);
        QVERIFY(gombokBe);
        QCOMPARE(tableRows().size(), 3u);
        QCOMPARE(tableRows()[2], (PluRow{3, QStringLiteral("harmadik"), 1, 1, {}, 0, 3}));
        // Cancelled, the next New PLU starts clean.
        emptyNumberAndSave(QStringLiteral("negyedik"));
        altPress(w->megsemG, Qt::Key_E);
        QVERIFY(gombokBe);
        testsupport::ModalAnswerer none({}, 300);
        altPress(w->ujG, Qt::Key_U);
        QVERIFY(!gombokBe);
        QCOMPARE(w->kodE->text(), QStringLiteral("4"));
        QTest::qWait(50);
        QCOMPARE(none.seen().size(), 0);
        QCOMPARE(tableRows().size(), 3u);
    }

    // A typist who does not wait for the window: two products typed with no pause after the
    // commands' Alt letters are both saved as typed. The keyboard starts in the grid.
    void shortcutsActAtOnce()
    {
        start(kShop, false);
        QCOMPARE(focused(), static_cast<QWidget*>(w->DBGrid1));
        testsupport::ModalAnswerer none;
        keys(w.get(), QStringLiteral("^u55\tTej\tB\t\t250\t123\t^s^u56\tVaj\tC\t3\t990\t^s"));
        QCOMPARE(none.seenTexts().join(u'|'), QString());
        QVERIFY(gombokBe);
        QCOMPARE(focused(), static_cast<QWidget*>(w->DBGrid1));
        std::vector<PluRow> expected = kShop;
        expected.insert(expected.begin() + 4,
                        {{55, QStringLiteral("Tej"), 2, 1, QStringLiteral("0000000000123"), 250, 3},
                         {56, QStringLiteral("Vaj"), 3, 3, {}, 990, 3}});
        QCOMPARE(tableRows(), expected);
        // Modify then Cancel at once: the name typed in between went to the panel, not the grid.
        keys(w.get(), QStringLiteral("^mx^e"));
        QVERIFY(gombokBe);
        QCOMPARE(tableRows(), expected);
    }

    // A scanner in the grid: a code and Return within milliseconds take the grid to its
    // product, or say that none has it; the same keys typed by a person are no scan, and their
    // Return opens the current record as before.
    void scannerInTheGrid()
    {
        start(kShop);
        const struct {
            QString code;
            int gapMs;
            int plu;
            bool opens;
            QString said;
        } cases[] = {
            {QStringLiteral("1234567890128"), 0, 120, false, {}},
            {QStringLiteral("5990000000023"), 2, 20, false, {}},
            {QStringLiteral("4000000000009"), 0, 20, false,
             QStringLiteral("infoWindow: Nincs PLU ezzel a vonalkóddal: 4000000000009")},
            {QStringLiteral("1234567890128"), 90, 20, true, {}},
        };
        for (const auto& c : cases) {
            testsupport::ModalAnswerer answerer;
            keys(w.get(), c.code + u'\r', c.gapMs);
            QCOMPARE(answerer.seenTexts(), c.said.isEmpty() ? QStringList() : QStringList{c.said});
            QCOMPARE(currentPlu(), c.plu);
            QCOMPARE(!gombokBe, c.opens);
            QCOMPARE(gridRow(), table().currentRow());
        }
    }

    // A scanner in the find line: the line holds the code scanned last, alone, and the grid
    // goes to its product; an unknown code is "no match".
    void scannerInTheFindLine()
    {
        start(kShop);
        openFind();
        const struct {
            QString code;
            int plu;
            bool found;
        } cases[] = {
            {QStringLiteral("1234567890128"), 120, true},
            {QStringLiteral("5990000000023"), 20, true},
            {QStringLiteral("4000000000009"), 20, false},
        };
        for (const auto& c : cases) {
            keys(w.get(), c.code + u'\r');
            QCOMPARE(w->keresSor->text(), c.code);
            QCOMPARE(currentPlu(), c.plu);
            QCOMPARE(w->findChild<QLabel*>(QStringLiteral("keresMegj"))->text().isEmpty(), c.found);
            QVERIFY(gombokBe);
        }
    }

    // Shift+F10 opens the pop-up menu as the Menu key does, and B in it the settings dialog.
    void shiftF10OpensThePopupMenu()
    {
        start(kShop);
        QTest::keyClick(w->windowHandle(), Qt::Key_F10, Qt::ShiftModifier);
        QTRY_COMPARE(QApplication::activePopupWidget(), static_cast<QWidget*>(w->PMenu));
        TbeallitF dialog(w.get());
        beallitF = &dialog;
        testsupport::ModalAnswerer answerer({}, 200);
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_B);
        beallitF = nullptr;
        QCOMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.seen()[0].objectName, QStringLiteral("beallitF"));
    }

    // Ctrl+Delete on a table that cannot be written says so at once, without asking first.
    void deleteOnAReadOnlyTableAsksNothing()
    {
        start(kShop);
        QFile::setPermissions(QStringLiteral("PLU.db"),
                              QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        testsupport::ModalAnswerer answerer;
        press(w.get(), Qt::Key_Delete, Qt::ControlModifier);
        QFile::setPermissions(QStringLiteral("PLU.db"), QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(answerer.seenTexts(), QStringList{QStringLiteral("errorHandlerBox: File access denied.")});
        QCOMPARE(tableRows(), kShop);
    }

    void keyboardAloneEntersAndChangesProducts()
    {
        start(kShop);
        // New PLU: the proposed number is selected in the number field, so typing replaces it.
        altPress(w->ujG, Qt::Key_U);
        QVERIFY(!gombokBe);
        QCOMPARE(focused(), static_cast<QWidget*>(w->kodE));
        typeText(w.get(), QStringLiteral("55"));
        QCOMPARE(w->kodE->text(), QStringLiteral("55"));
        // Then the panel's own tab order: name, VAT, department, price, barcode, decimals.
        press(w.get(), Qt::Key_Tab);
        QCOMPARE(focused(), static_cast<QWidget*>(w->nevE));
        typeText(w.get(), QStringLiteral("Tej"));
        press(w.get(), Qt::Key_Tab);
        QCOMPARE(focused(), static_cast<QWidget*>(w->afaE));
        typeText(w.get(), QStringLiteral("B"));
        press(w.get(), Qt::Key_Tab);
        press(w.get(), Qt::Key_Tab);
        QCOMPARE(focused(), static_cast<QWidget*>(w->arE));
        typeText(w.get(), QStringLiteral("250"));
        press(w.get(), Qt::Key_Tab);
        QCOMPARE(focused(), static_cast<QWidget*>(w->EANE));
        typeText(w.get(), QStringLiteral("123"));
        press(w.get(), Qt::Key_Tab);
        QCOMPARE(focused(), static_cast<QWidget*>(w->pdE));
        altPress(w->mentG, Qt::Key_S);
        // Saved: back in the grid, on the new record.
        QVERIFY(gombokBe);
        QCOMPARE(focused(), static_cast<QWidget*>(w->DBGrid1));
        QCOMPARE(currentPlu(), 55);
        QCOMPARE(gridRow(), table().currentRow());
        std::vector<PluRow> expected = kShop;
        expected.insert(expected.begin() + 4,
                        {55, QStringLiteral("Tej"), 2, 1, QStringLiteral("0000000000123"), 250, 3});
        QCOMPARE(tableRows(), expected);

        // Enter opens the current record with the name selected; typing replaces it.
        press(w.get(), Qt::Key_Up);
        QCOMPARE(currentPlu(), 30);
        press(w.get(), Qt::Key_Return);
        QVERIFY(!gombokBe);
        QCOMPARE(focused(), static_cast<QWidget*>(w->nevE));
        QCOMPARE(w->nevE->selectedText(), QStringLiteral("körte"));
        typeText(w.get(), QStringLiteral("Körte"));
        altPress(w->mentG, Qt::Key_S);
        QCOMPARE(focused(), static_cast<QWidget*>(w->DBGrid1));
        QCOMPARE(currentPlu(), 30);
        expected[3].nev = QStringLiteral("Körte");
        QCOMPARE(tableRows(), expected);

        // Modify by its shortcut, Cancel by its own: nothing written, back in the grid.
        altPress(w->modositG, Qt::Key_M);
        QCOMPARE(focused(), static_cast<QWidget*>(w->nevE));
        typeText(w.get(), QStringLiteral("x"));
        altPress(w->megsemG, Qt::Key_E);
        QVERIFY(gombokBe);
        QCOMPARE(focused(), static_cast<QWidget*>(w->DBGrid1));
        QCOMPARE(currentPlu(), 30);
        QCOMPARE(tableRows(), expected);

        // A refused Save leaves the keyboard in the panel, in the field its message names.
        altPress(w->ujG, Qt::Key_U);
        press(w.get(), Qt::Key_Tab);
        typeText(w.get(), QStringLiteral("Sajt"));
        {
            testsupport::ModalAnswerer answerer({QStringLiteral("Rendben")});
            altPress(w->mentG, Qt::Key_S);
            QCOMPARE(answerer.seen().size(), 1);
            QCOMPARE(answerer.seen()[0].text, QStringLiteral("ÁFA-t meg kell adni!"));
        }
        QVERIFY(!gombokBe);
        QTRY_COMPARE(focused(), static_cast<QWidget*>(w->afaE));
        QCOMPARE(QApplication::activeWindow(), static_cast<QWidget*>(w.get()));
        // Enter in the grid during an edit does not throw the typing away.
        press(w.get(), Qt::Key_Backtab);
        press(w.get(), Qt::Key_Backtab);
        press(w.get(), Qt::Key_Backtab);
        QCOMPARE(focused(), static_cast<QWidget*>(w->DBGrid1));
        press(w.get(), Qt::Key_Return);
        QVERIFY(!gombokBe);
        QVERIFY(ujPlu);
        QCOMPARE(w->nevE->text(), QStringLiteral("Sajt"));
    }

    void importOfAnUnchangedFileAsksNothingAndWritesNothing()
    {
        start(kShop);
        chosenFile = dir->file(QStringLiteral("ki.csv"));
        {
            testsupport::ModalAnswerer answerer({QStringLiteral("Rendben")});
            press(w.get(), Qt::Key_E, Qt::ControlModifier);
            QCOMPARE(answerer.seen().size(), 1);
        }
        const QByteArray stored = testsupport::readAll(QStringLiteral("PLU.db"));
        const QDateTime written = QFileInfo(QStringLiteral("PLU.db")).lastModified();
        testsupport::ModalAnswerer answerer({QStringLiteral("Rendben")});
        press(w.get(), Qt::Key_I, Qt::ControlModifier);
        QCOMPARE(answerer.seenTexts(),
                 QStringList{QStringLiteral("infoWindow: 5 PLU betöltve: 0 új, 0 módosítva, 5 változatlan. "
                                            "A PLU tábla nem változott.")});
        QCOMPARE(testsupport::readAll(QStringLiteral("PLU.db")), stored);
        QCOMPARE(QFileInfo(QStringLiteral("PLU.db")).lastModified(), written);
    }

    void importChecksTheFileBeforeItAsks()
    {
        start(kShop);
        chosenFile = dir->file(QStringLiteral("lista.csv"));
        // A bad file: the list of its rows, no question.
        testsupport::writeAll(chosenFile, kHeader + "x;rossz;A;1;100;;0\r\n");
        {
            QTimer poll;
            bool listed = false;
            connect(&poll, &QTimer::timeout, this, [&] {
                if (auto* bad = qobject_cast<editor::BadRowsWindow*>(QApplication::activeModalWidget())) {
                    listed = true;
                    bad->reject();
                }
            });
            poll.start(20);
            testsupport::ModalAnswerer answerer;
            press(w.get(), Qt::Key_I, Qt::ControlModifier);
            QVERIFY(listed);
            QCOMPARE(answerer.seen().size(), 0);
        }
        // A sound file: the question counts what each way would do; Csere counts the deletions.
        testsupport::writeAll(chosenFile,
                              kHeader
                                  + "7;OLLÓ;A;1;990;;0\r\n" // unchanged
                                    "10;ALMA;B;1;360;;3\r\n" // changed
                                    "40;Tej;A;1;250;;3\r\n" // new
                                    "41;Vaj;A;1;550;;3\r\n"); // new
        testsupport::ModalAnswerer answerer({QStringLiteral("Mégsem")});
        press(w.get(), Qt::Key_I, Qt::ControlModifier);
        QCOMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.seen()[0].objectName, QStringLiteral("importModKerdes"));
        const QString q = answerer.seen()[0].text;
        QVERIFY2(q.startsWith(QStringLiteral(
                     "A(z) „lista.csv” fájlban 4 PLU van: 2 új, 1 módosított, 1 változatlan.")),
                 qPrintable(q));
        QVERIFY2(q.contains(QStringLiteral("törlődik (3 PLU)")), qPrintable(q));
        QCOMPARE(tableRows(), kShop);
    }

    // A table that lists but cannot take a change is said as the window opens, before the user
    // types, with the way back; the table is shown and its file left as it was.
    void aTableThatCannotBeWrittenIsSaidAtStart()
    {
        dir = std::make_unique<testsupport::TempWorkDir>();
        editortest::writePluTable(kShop);
        QByteArray bytes = testsupport::readAll(dir->file(QStringLiteral("PLU.db")));
        const qsizetype at = bytes.lastIndexOf(QByteArray("\x80\x00\x00\x1e", 4)); // PLU 30's key
        QVERIFY(at > 0x78);
        bytes.replace(at, 4, QByteArray("\x80\x00\x00\x14", 4)); // made PLU 20's
        testsupport::writeAll(dir->file(QStringLiteral("PLU.db")), bytes);
        testsupport::ModalAnswerer answerer;
        module = std::make_unique<store::TaF>();
        store::aF = module.get();
        module->FormCreate();
        w = std::make_unique<TFoF>();
        w->show();
        QTRY_VERIFY(w->activated());
        QTRY_COMPARE(answerer.seen().size(), 1);
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(w.get()));
        const testsupport::SeenBox box = answerer.seen()[0];
        QCOMPARE(box.objectName, QStringLiteral("errorBox"));
        QVERIFY2(box.text.startsWith(QStringLiteral(
                     "A(z) PLU.db tábla sérült: megnézhető, de semmilyen változás nem "
                     "menthető bele (Record 4 is not in key order (or repeats a key); PLU 20).")),
                 qPrintable(box.text));
        QVERIFY2(box.text.contains(QStringLiteral("nincs ép biztonsági mentés")), qPrintable(box.text));
        QCOMPARE(table().recordCount(), 5);
        QCOMPARE(testsupport::readAll(dir->file(QStringLiteral("PLU.db"))), bytes);
    }

    void fileDialogSpeaksHungarian()
    {
        if (QGuiApplication::platformName() == QLatin1String("windows"))
            QSKIP("the platform's own dialog");
        start(kShop);
        testsupport::writeAll(dir->file(QStringLiteral("lista.csv")), QByteArray(38, 'x'));
        // Spreadsheets are offered beside CSV and text files; other files are not.
        for (const char* other : {"lista.xlsx", "lista.ods", "jegyzet.doc"})
            testsupport::writeAll(dir->file(QString::fromLatin1(other)), "x");
        w->setCsvFileDialogs(editor::systemCsvFileDialogs());
        QString sizeText, dateText, expectedDate, cancelText;
        QStringList listed;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!d)
                return;
            auto* view = d->findChild<QTreeView*>();
            if (!view || !view->model())
                return;
            QAbstractItemModel* m = view->model();
            const QModelIndex root = view->rootIndex();
            if (m->rowCount(root) < 3)
                return; // the folder is still being read
            listed.clear();
            for (int r = 0; r < m->rowCount(root); ++r)
                listed << m->index(r, 0, root).data().toString();
            for (int r = 0; r < m->rowCount(root); ++r) {
                if (m->index(r, 0, root).data().toString() != QStringLiteral("lista.csv"))
                    continue;
                sizeText = m->index(r, 1, root).data().toString();
                dateText = m->index(r, 3, root).data().toString();
                expectedDate = QLocale(QLocale::Hungarian, QLocale::Hungary)
                                   .toString(QFileInfo(dir->file(QStringLiteral("lista.csv"))).lastModified(),
                                             QLocale::ShortFormat);
                if (auto* box = d->findChild<QDialogButtonBox*>())
                    if (QPushButton* cancel = box->button(QDialogButtonBox::Cancel))
                        cancelText = cancel->text();
                d->reject();
            }
        });
        poll.start(20);
        QTimer::singleShot(5000, this, [] {
            if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
                d->reject();
        });
        press(w.get(), Qt::Key_I, Qt::ControlModifier);
        poll.stop();
        QCOMPARE(sizeText, QStringLiteral("38 bájt"));
        QCOMPARE(dateText, expectedDate);
        QCOMPARE(cancelText, QStringLiteral("Mégsem")); // as every other window says
        listed.sort();
        QCOMPARE(listed,
                 QStringList({QStringLiteral("KONFIG.TXT"), QStringLiteral("lista.csv"),
                              QStringLiteral("lista.ods"), QStringLiteral("lista.xlsx")}));
    }

    void windowKeepsItsMinimumWhateverTheWindowManagerDoes()
    {
        start(kShop);
        const QSize min = w->minimumSize();
        // A window manager that ignores the hints resizes the native window directly.
        w->windowHandle()->resize(300, 200);
        QTRY_COMPARE(w->size(), min);
        QTRY_COMPARE(w->DBGrid1->width(), w->outerSize().width() - szelKul);
        for (QWidget* c : {static_cast<QWidget*>(w->feltoltG), static_cast<QWidget*>(w->Panel1),
                           static_cast<QWidget*>(w->DBGrid1)})
            QVERIFY2(w->rect().contains(c->geometry()), qPrintable(c->objectName()));
    }

    void barcodeShowsAllThirteenDigits()
    {
        start(kShop);
        altPress(w->ujG, Qt::Key_U);
        for (int i = 0; i < 5; ++i)
            press(w.get(), Qt::Key_Tab);
        QCOMPARE(focused(), static_cast<QWidget*>(w->EANE));
        typeText(w.get(), QStringLiteral("5999884090015"));
        QCOMPARE(w->EANE->text(), QStringLiteral("5999884090015"));
        const QSize frame = w->outerSize() - w->size();
        for (const QSize& outer : {w->minimumSize() + frame, w->minimumSize() + frame + QSize(37, 0),
                                   QSize(TFoF::kDesignWidth, TFoF::kDesignHeight), QSize(900, 600)}) {
            w->resize(outer - frame);
            QTRY_COMPARE(w->outerSize(), outer);
            QVERIFY2(showsFirstCharacter(w->EANE), qPrintable(QStringLiteral("%1 wide").arg(outer.width())));
        }
        w->showMaximized();
        QTRY_VERIFY(w->isMaximized());
        QTRY_COMPARE(w->EANE->font().pointSize(), 10);
        QVERIFY(showsFirstCharacter(w->EANE));
    }

    void nothingOverlapsAtTheMinimumSize()
    {
        start(kShop);
        const QSize min = w->minimumSize();
        QVERIFY(min.width() > editor::kMinimumOuterWidth);
        QVERIFY(min.width() <= TFoF::kDesignWidth);
        w->resize(min);
        QTRY_COMPARE(w->size(), min);
        QTRY_COMPARE(w->DBGrid1->width(), w->outerSize().width() - szelKul);

        auto controlsOf = [](QWidget* parent) {
            QList<QWidget*> out;
            for (QObject* o : parent->children())
                if (auto* c = qobject_cast<QWidget*>(o); c && !c->isWindow() && c->isVisible())
                    out << c;
            return out;
        };
        auto plain = [](QString s) { return s.remove(u'&'); };
        // Every control inside its parent's free area, no two siblings overlapping.
        for (QWidget* parent : {static_cast<QWidget*>(w.get()), static_cast<QWidget*>(w->Panel1)}) {
            const QRect inside = parent == w->Panel1 ? w->Panel1->contentsRect() : w->rect();
            const QList<QWidget*> controls = controlsOf(parent);
            QVERIFY(controls.size() >= (parent == w->Panel1 ? 16 : 6));
            for (int i = 0; i < controls.size(); ++i) {
                QVERIFY2(inside.contains(controls[i]->geometry()), qPrintable(controls[i]->objectName()));
                for (int j = i + 1; j < controls.size(); ++j)
                    QVERIFY2(!controls[i]->geometry().intersects(controls[j]->geometry()),
                             qPrintable(controls[i]->objectName() + u' ' + controls[j]->objectName()));
            }
        }
        // Every caption has the room its text needs.
        for (QLabel* l : w->Panel1->findChildren<QLabel*>())
            QVERIFY2(l->fontMetrics().horizontalAdvance(l->text()) <= l->contentsRect().width(),
                     qPrintable(l->text()));
        for (QPushButton* b : w->findChildren<QPushButton*>())
            QVERIFY2(b->fontMetrics().horizontalAdvance(plain(b->text())) + 8 <= b->width(),
                     qPrintable(b->text()));
        auto* h = w->DBGrid1->header();
        for (int c = 0; c < editor::PluGridModel::kColumns; ++c) {
            const QString t = w->DataSource1->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
            QVERIFY2(h->fontMetrics().horizontalAdvance(t) <= h->sectionSize(c), qPrintable(t));
        }
        // The columns stay inside the grid, the title row and two records show.
        QVERIFY(h->length() <= w->DBGrid1->viewport()->width());
        QVERIFY(w->DBGrid1->viewport()->height() >= 2 * w->DBGrid1->verticalHeader()->defaultSectionSize());
        // The find line over the panel fits there and shows its caption whole.
        press(w.get(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(w->Panel1->geometry().contains(w->keresSor->geometry()));
        for (QLabel* l : w->keresSor->findChildren<QLabel*>())
            QVERIFY(l->fontMetrics().horizontalAdvance(plain(l->text())) <= l->contentsRect().width());
        QVERIFY(w->keresSor->line()->width() >= 80);
        // Above the minimum the proportional arithmetic is untouched.
        w->resize(QSize(TFoF::kDesignWidth, TFoF::kDesignHeight) - (w->outerSize() - w->size()));
        QTRY_COMPARE(w->DBGrid1->geometry(), QRect(11, 160, 610, 281));
        QCOMPARE(w->feltoltG->x(), 546);
    }
};

int main(int argc, char** argv)
{
    ui::Application app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Hungarian, QLocale::Hungary));
    TestWindowCommands t;
    return QTest::qExec(&t, argc, argv);
}

#include "WindowCommandsTest.moc"
