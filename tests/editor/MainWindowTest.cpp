#include "ModalAnswerer.h"
#include "PluFixture.h"
#include "TempDir.h"
#include "WindowUse.h"
#include "common/OsFiles.h"
#include "editor/Beep.h"
#include "editor/CurrencyEdit.h"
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
#include "ui/Messages.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using editortest::PluRow;

Q_DECLARE_METATYPE(std::vector<PluRow>)

namespace {

void typeText(QWidget* w, const QString& s)
{
    for (QChar ch : s)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

void doubleClick(QWidget* w, QPoint p)
{
    QTest::mousePress(w, Qt::LeftButton, {}, p);
    QTest::mouseRelease(w, Qt::LeftButton, {}, p);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, p, w->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(w, &dbl);
    QTest::mouseRelease(w, Qt::LeftButton, {}, p);
}

const std::vector<PluRow> kThree{{10, QStringLiteral("alma"), 1, 1, {}, 100, 0},
                                 {20, QStringLiteral("körte"), 2, 3, QStringLiteral("5990000000011"), 250, 2},
                                 {30, QStringLiteral("szilva"), 3, 4, {}, 300, 3}};

bool inEditState(TFoF& w)
{
    return w.Panel1->isEnabled() && w.mentG->isEnabled() && !w.KilepG->isEnabled() && !w.ujG->isEnabled()
        && !w.modositG->isEnabled() && !w.feltoltG->isEnabled() && !gombokBe;
}
bool inBrowseState(TFoF& w)
{
    return !w.Panel1->isEnabled() && w.KilepG->isEnabled() && w.ujG->isEnabled() && w.modositG->isEnabled()
        && w.feltoltG->isEnabled() && gombokBe;
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempWorkDir> dir;
    std::unique_ptr<store::TaF> module;
    std::unique_ptr<TFoF> w;

    store::Table& table() { return module->PluT; }
    qint32 currentPlu() { return table().fieldByName(QStringLiteral("PluSz")).asInteger(); }
    QWidget* cells() { return w->DBGrid1->viewport(); }
    QPoint cell(int row, int col = 1)
    {
        return w->DBGrid1->visualRect(w->DataSource1->index(row, col)).center();
    }
    QPoint title(int position)
    {
        auto* h = w->DBGrid1->header();
        const int logical = h->logicalIndex(position);
        return QPoint(h->sectionViewportPosition(logical) + h->sectionSize(logical) / 2, h->height() / 2);
    }
    QString shownName(int row) { return w->DataSource1->index(row, 1).data().toString(); }
    void start(const std::vector<PluRow>& rows)
    {
        dir = std::make_unique<testsupport::TempWorkDir>();
        editortest::writePluTable(rows);
        module = std::make_unique<store::TaF>();
        store::aF = module.get();
        module->FormCreate();
        w = std::make_unique<TFoF>();
        QVERIFY(testsupport::clickToFront(*w));
        QTRY_VERIFY(w->activated());
        QVERIFY(table().active());
    }

private slots:
    void cleanup()
    {
        w.reset();
        module.reset();
        store::aF = nullptr;
        dir.reset();
    }

    void activationSetsTheBrowseState()
    {
        start({});
        QCOMPARE(w->DataSource1->rowCount(), 0);
        QVERIFY(inBrowseState(*w));
        QVERIFY(QFile::exists(QStringLiteral("KONFIG.TXT")));
        QCOMPARE(w->pdE->currentIndex(), 3);
        QCOMPARE(w->afaE->currentIndex(), -1);
        QCOMPARE(panelSzin, QColor(240, 202, 166));
        QCOMPARE(w->Panel1->palette().color(QPalette::Window), QColor(240, 202, 166));
        QCOMPARE(w->nevE->palette().color(QPalette::Base), editor::colour3DLight());
        QCOMPARE(w->titleColourAt(0), editor::colourBtnFace());
        QCOMPARE(w->titleColourAt(1), editor::colour3DLight());
        QCOMPARE(w->windowTitle(), QStringLiteral("TARVO Wexa M / Lumo M PLU feltöltés"));
    }

    void failedOpenAtActivation_data()
    {
        QTest::addColumn<bool>("askHelp");
        QTest::newRow("OK") << false;
        QTest::newRow("Mit tegyek?") << true;
    }
    void failedOpenAtActivation()
    {
        QFETCH(bool, askHelp);
        dir = std::make_unique<testsupport::TempWorkDir>();
        testsupport::writeAll(QStringLiteral("PLU.db"), QByteArray(100, 'x'));
        module = std::make_unique<store::TaF>();
        store::aF = module.get();
        testsupport::ModalAnswerer answerer(askHelp ? QStringList{ui::helpButtonText()} : QStringList{});
        w = std::make_unique<TFoF>();
        w->show();
        QTRY_VERIFY(w->activated());
        QTRY_COMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.seen()[0].objectName, QStringLiteral("errorHandlerBox"));
        QVERIFY(!table().active());
        QVERIFY(inBrowseState(*w));
        QVERIFY(!QFile::exists(QStringLiteral("KONFIG.TXT"))); // the step after the open
        // The damaged table's message leads to restoring a backup when asked.
        QCOMPARE(w->helpWindow() != nullptr, askHelp);
        if (askHelp) {
            QTRY_VERIFY(w->helpWindow()->isVisible());
            QCOMPARE(w->helpWindow()->currentPart(), editor::helpIdDamaged());
            QVERIFY(w->helpWindow()->plainText().contains(QStringLiteral("plutool restore 1")));
            w->helpWindow()->close();
        }
        // The message (and the help it led to) closed, the keyboard is the main window's.
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(w.get()));
        w->ujG->click(); // the closed table's error is shown; the edit state stays
        QTRY_COMPARE(answerer.seen().size(), 2);
        QCOMPARE(answerer.seen()[1].text,
                 QStringLiteral("Cannot perform this operation on a closed dataset."));
        QVERIFY(inEditState(*w));
    }

    void refusedPostLeavesNothingPending()
    {
        start({{1, QStringLiteral("első")}, {2, QStringLiteral("második")}});
        w->ujGClick();
        w->kodE->clear(); // reads as 1, while the lookup uses the empty text and misses
        w->nevE->setText(QStringLiteral("harmadik"));
        w->afaE->setCurrentIndex(0);
        testsupport::ModalAnswerer answerer;
        w->mentG->click();
        QTRY_COMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.seen()[0].objectName, QStringLiteral("errorHandlerBox"));
        QCOMPARE(answerer.seen()[0].text, editor::keyViolationText(1));
        // The window keeps the input; the table holds no refused copy to post again.
        QCOMPARE(table().state(), store::Table::State::Browse);
        QVERIFY(inEditState(*w));
        QCOMPARE(w->nevE->text(), QStringLiteral("harmadik"));
        QCOMPARE(editortest::readPluTable().size(), 2u);
    }

    void newPlu_data()
    {
        QTest::addColumn<std::vector<PluRow>>("rows");
        QTest::addColumn<QString>("proposed");
        QTest::addColumn<qint32>("current");
        QTest::newRow("empty table") << std::vector<PluRow>{} << "1" << 0;
        QTest::newRow("name order first") << kThree << "31" << 30;
        QTest::newRow("after 8179") << std::vector<PluRow>{{8179, QStringLiteral("utolsó")}} << "8179"
                                    << 8179;
    }
    void newPlu()
    {
        QFETCH(std::vector<PluRow>, rows);
        start(rows);
        w->rendez(1);
        QTest::mouseClick(w->ujG, Qt::LeftButton);
        QVERIFY(inEditState(*w));
        QVERIFY(ujPlu);
        QCOMPARE(eredetiKod, 0);
        QCOMPARE(table().indexName(), QString());
        QCOMPARE(w->titleColourAt(0), editor::colourBtnFace());
        QTEST(w->kodE->text(), "proposed");
        QCOMPARE(w->gyujtoE->text(), QStringLiteral("1"));
        QCOMPARE(w->nevE->text(), QString());
        QCOMPARE(w->afaE->currentIndex(), -1);
        QCOMPARE(w->pdE->currentIndex(), 3);
        QCOMPARE(w->arE->value(), 0.0);
        QTEST(currentPlu(), "current");
        QCOMPARE(w->Panel1->palette().color(QPalette::Window), QColor(210, 206, 174));
        QCOMPARE(w->nevE->palette().color(QPalette::Base), QGuiApplication::palette().color(QPalette::Base));
    }

    void modifyInNameOrderKeepsTheRecord()
    {
        start({{1, QStringLiteral("zsák"), 5, 12, QStringLiteral("5990000000028"), 1500, 2},
               {2, QStringLiteral("alma"), 1, 1, {}, 0, 0},
               {3, QStringLiteral("Ödön"), 2, 2, {}, 10, 1}});
        QTest::mouseClick(w->DBGrid1->header()->viewport(), Qt::LeftButton, {}, title(1));
        QCOMPARE(table().indexName(), QStringLiteral("nevidx"));
        QCOMPARE(shownName(2), QStringLiteral("zsák"));
        QTest::mouseClick(cells(), Qt::LeftButton, {}, cell(2)); // "zsák"
        QCOMPARE(currentPlu(), 1);
        QTest::mouseClick(w->modositG, Qt::LeftButton);
        QCOMPARE(table().indexName(), QString());
        QCOMPARE(currentPlu(), 1);
        QCOMPARE(w->DBGrid1->currentIndex().row(), 0);
        QCOMPARE(sorSzam, 1);
        QCOMPARE(eredetiKod, 1);
        QVERIFY(!ujPlu);
        QCOMPARE(w->kodE->text(), QStringLiteral("1"));
        QCOMPARE(w->nevE->text(), QStringLiteral("zsák"));
        QCOMPARE(w->afaE->currentIndex(), 4);
        QCOMPARE(w->gyujtoE->text(), QStringLiteral("12"));
        QCOMPARE(w->EANE->text(), QStringLiteral("5990000000028"));
        QCOMPARE(w->arE->value(), 1500.0);
        QCOMPARE(w->pdE->currentIndex(), 2);
    }

    void modifyOnAnEmptyTable()
    {
        start({});
        w->modositGClick();
        QVERIFY(inEditState(*w));
        QCOMPARE(w->kodE->text(), QStringLiteral("1"));
        QCOMPARE(w->gyujtoE->text(), QStringLiteral("1"));
        QCOMPARE(w->pdE->currentIndex(), 0);
        QCOMPARE(w->afaE->currentIndex(), -1);
        QCOMPARE(w->nevE->text(), QString());
        QCOMPARE(eredetiKod, 0);
    }

    void saveChecks_data()
    {
        QTest::addColumn<QString>("kod");
        QTest::addColumn<QString>("nev");
        QTest::addColumn<int>("afa");
        QTest::addColumn<QString>("ean");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint32>("current");
        QTest::newRow("duplicate before empty name") << "20"
                                                     << "" << -1 << ""
                                                     << "errorBox"
                                                     << "Ilyen PLU szám már van!" << 20;
        QTest::newRow("empty name before VAT") << "40"
                                               << "" << -1 << ""
                                               << "errorBox"
                                               << "A nevet meg kell adni!" << 10;
        QTest::newRow("no VAT class") << "40"
                                      << "Őz" << -1 << ""
                                      << "infoWindow"
                                      << "ÁFA-t meg kell adni!" << 10;
        QTest::newRow("short barcode") << "40"
                                       << "Őz" << 0 << "123"
                                       << "infoWindow"
                                       << "Túl rövid a vonalkód!" << 10;
    }
    void saveChecks()
    {
        QFETCH(QString, kod);
        QFETCH(QString, nev);
        QFETCH(QString, ean);
        QFETCH(QString, box);
        start(kThree);
        w->ujGClick();
        w->kodE->setFocus();
        w->kodE->clear();
        typeText(w->kodE, kod);
        w->nevE->setFocus();
        typeText(w->nevE, nev);
        QFETCH(int, afa);
        w->afaE->setCurrentIndex(afa);
        w->EANE->setFocus();
        typeText(w->EANE, ean);
        testsupport::ModalAnswerer answerer;
        w->mentG->click(); // as Alt+S: the focus stays in the barcode field
        QTRY_COMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.seen()[0].objectName, box);
        QTEST(answerer.seen()[0].text, "text");
        QCOMPARE(answerer.seen()[0].title,
                 box == QLatin1String("errorBox") ? QStringLiteral("Hiba") : ui::applicationTitle());
        QVERIFY(!answerer.seen()[0].forced);
        QTEST(currentPlu(), "current");
        QVERIFY(inEditState(*w));
        QCOMPARE(w->kodE->text(), kod);
        QCOMPARE(w->nevE->text(), nev);
        QCOMPARE(w->EANE->text(), ean);
        QCOMPARE(editortest::readPluTable(), kThree);
    }

    void saveNewPlu()
    {
        start(kThree);
        QTest::mouseClick(w->ujG, Qt::LeftButton);
        w->nevE->setFocus();
        typeText(w->nevE, QStringLiteral("Őszibarack"));
        w->afaE->setCurrentIndex(0);
        QTest::mouseClick(w->mentG, Qt::LeftButton);
        const auto stored = editortest::readPluTable();
        QCOMPARE(stored.size(), 4u);
        QCOMPARE(stored[3], (PluRow{31, QStringLiteral("Őszibarack"), 1, 1, {}, 0, 3}));
        QVERIFY(inBrowseState(*w));
        QCOMPARE(w->kodE->text(), QString());
        QCOMPARE(w->nevE->text(), QString());
        QCOMPARE(w->DBGrid1->currentIndex().row(), 3);
        QCOMPARE(w->DataSource1->rowCount(), 4);
    }

    void saveModifyMovesTheRecord()
    {
        start(kThree);
        QTest::mouseClick(cells(), Qt::LeftButton, {}, cell(1));
        w->modositGClick();
        w->kodE->setFocus();
        w->kodE->clear();
        typeText(w->kodE, QStringLiteral("5"));
        w->mentG->click();
        const auto stored = editortest::readPluTable();
        QCOMPARE(stored.size(), 3u);
        QCOMPARE(stored[0].plu, 5);
        QCOMPARE(stored[0].nev, QStringLiteral("körte"));
        QCOMPARE(w->DBGrid1->currentIndex().row(), 0);
        QVERIFY(inBrowseState(*w));
    }

    void saveAfterTheRecordVanishedSaysSo()
    {
        start(kThree);
        QTest::mouseClick(cells(), Qt::LeftButton, {}, cell(1));
        w->modositGClick();
        {
            store::Table other(QStringLiteral("other"));
            other.declareField(QStringLiteral("PluSz"), paradox::FieldType::Long);
            other.setTableName(QStringLiteral("PLU"));
            other.open();
            QVERIFY(other.findKey(QStringLiteral("20")));
            other.del();
        }
        testsupport::ModalAnswerer answerer;
        w->mentG->click();
        QTRY_COMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.seen()[0].objectName, QStringLiteral("errorBox"));
        QCOMPARE(answerer.seen()[0].text, QStringLiteral("A módosított PLU már nincs meg a táblában!"));
        QVERIFY(inEditState(*w));
        QCOMPARE(editortest::readPluTable().size(), 2u);
    }

    void clickOrderAndDuplaKatt()
    {
        start(kThree);
        QSignalSpy cellSpy(w->DBGrid1, &editor::PluGrid::cellClicked);
        QSignalSpy dblSpy(w->DBGrid1, &editor::PluGrid::gridDoubleClicked);
        QSignalSpy titleSpy(w->DBGrid1, &editor::PluGrid::titleClicked);

        doubleClick(cells(), cell(1)); // browse: opens that row
        QCOMPARE(cellSpy.count(), 2);
        QCOMPARE(dblSpy.count(), 1);
        QVERIFY(inEditState(*w));
        QCOMPARE(w->nevE->text(), QStringLiteral("körte"));
        QVERIFY(!duplaKatt);

        doubleClick(cells(), cell(2)); // edit: the first click abandons, the double click opens
        QVERIFY(inEditState(*w));
        QCOMPARE(w->nevE->text(), QStringLiteral("szilva"));

        doubleClick(w->DBGrid1->header()->viewport(), title(4)); // a title: duplaKatt stays
        QCOMPARE(titleSpy.count(), 2);
        QVERIFY(duplaKatt);
        QCOMPARE(w->nevE->text(), QStringLiteral("szilva"));
        w->megsemG->click();
        QVERIFY(inEditState(*w));
        QVERIFY(!duplaKatt);
        QTest::mouseClick(cells(), Qt::LeftButton, {}, cell(0)); // a cell click leaves the edit
        QVERIFY(inBrowseState(*w));
        QCOMPARE(w->nevE->text(), QString());
        QCOMPARE(currentPlu(), 10);

        const int clicks = cellSpy.count();
        QTest::mouseClick(cells(), Qt::LeftButton, {}, QPoint(5, cells()->height() - 3));
        QCOMPARE(cellSpy.count(), clicks); // below the last row: nothing
        QCOMPARE(currentPlu(), 10);
        // The current record keeps its whole-row highlight.
        const int row = w->DBGrid1->currentIndex().row();
        QVERIFY(w->DBGrid1->selectionModel()->isRowSelected(row, {}));
        QCOMPARE(w->DBGrid1->selectionModel()->selectedIndexes().size(), w->DBGrid1->model()->columnCount());
    }

    void titleDragsMoveOrResize()
    {
        start(kThree);
        auto* h = w->DBGrid1->header();
        QSignalSpy titleSpy(w->DBGrid1, &editor::PluGrid::titleClicked);
        QWidget* hv = h->viewport();
        // Resizing by the separator after position 0 reports nothing.
        const int edge = h->sectionViewportPosition(0) + h->sectionSize(0) - 1;
        const int width0 = h->sectionSize(0);
        QTest::mousePress(hv, Qt::LeftButton, {}, QPoint(edge, 5));
        QTest::mouseMove(hv, QPoint(edge + 30, 5));
        QTest::mouseRelease(hv, Qt::LeftButton, {}, QPoint(edge + 30, 5));
        QVERIFY(h->sectionSize(0) > width0);
        QCOMPARE(titleSpy.count(), 0);
        // Moving a column reports the title click for the column under the pointer.
        const QPoint from = title(3);
        const QPoint to = title(0) + QPoint(-h->sectionSize(h->logicalIndex(0)) / 2 + 3, 0);
        QTest::mousePress(hv, Qt::LeftButton, {}, from);
        QTest::mouseMove(hv, from - QPoint(20, 0));
        QTest::mouseMove(hv, to);
        QTest::mouseRelease(hv, Qt::LeftButton, {}, to);
        QCOMPARE(h->logicalIndex(0), 3);
        QCOMPARE(titleSpy.count(), 1);
        QCOMPARE(titleSpy[0][0].toInt(), 0);
    }

    void closePermission()
    {
        start(kThree);
        w->ujGClick();
        QVERIFY(!w->close());
        QVERIFY(w->isVisible());
        w->megsemGClick();
        QVERIFY(w->close());
        QVERIFY(!w->isVisible());
    }

    void exitClosesTableAndWindow()
    {
        start(kThree);
        QTest::mouseClick(w->KilepG, Qt::LeftButton);
        QVERIFY(!table().active());
        QVERIFY(!w->isVisible());
    }

    void barcodeFilterAndZeroFill()
    {
        start(kThree);
        int beeps = 0;
        editor::setBeepHook([&beeps] { ++beeps; });
        w->ujGClick();
        struct Case {
            QString typed;
            QString shown;
            QString left;
        };
        const Case cases[] = {
            {QStringLiteral("12a3"), QStringLiteral("123"), QStringLiteral("0000000000123")},
            {QString(), QString(), QString()},
            {QStringLiteral("5990000000011"), QStringLiteral("5990000000011"),
             QStringLiteral("5990000000011")},
            {QStringLiteral("59900000000112"), QStringLiteral("5990000000011"),
             QStringLiteral("5990000000011")}};
        for (const Case& c : cases) {
            w->EANE->clear();
            w->EANE->setFocus();
            typeText(w->EANE, c.typed);
            QCOMPARE(w->EANE->text(), c.shown);
            w->nevE->setFocus();
            QCOMPARE(w->EANE->text(), c.left);
        }
        QGuiApplication::clipboard()->setText(QStringLiteral("777"));
        w->EANE->clear();
        w->EANE->setFocus();
        QTest::keyClick(w->EANE, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(w->EANE->text(), QString());
        editor::setBeepHook({});
        QCOMPARE(beeps, 0);
    }

    void sortingByTitles()
    {
        start({{1, QStringLiteral("zsák")},
               {2, QStringLiteral("Álom")},
               {3, QStringLiteral("csiga")},
               {4, QStringLiteral("cukor")},
               {5, QStringLiteral("alma")},
               {6, QStringLiteral("Ödön")}});
        QWidget* hv = w->DBGrid1->header()->viewport();
        QTest::mouseClick(cells(), Qt::LeftButton, {}, cell(2)); // PLU 3, "csiga"
        QTest::mouseClick(hv, Qt::LeftButton, {}, title(1));
        QCOMPARE(table().indexName(), QStringLiteral("nevidx"));
        QStringList names;
        for (int r = 0; r < 6; ++r)
            names << shownName(r);
        QCOMPARE(names, QStringList({"alma", "Álom", "cukor", "csiga", "Ödön", "zsák"}));
        QCOMPARE(currentPlu(), 3);
        QCOMPARE(w->DBGrid1->currentIndex().row(), 3);
        QCOMPARE(w->titleColourAt(1), editor::colourBtnFace());
        QCOMPARE(w->titleColourAt(0), editor::colour3DLight());

        QTest::mouseClick(hv, Qt::LeftButton, {}, title(4)); // re-reads only
        QCOMPARE(table().indexName(), QStringLiteral("nevidx"));
        QCOMPARE(w->titleColourAt(1), editor::colourBtnFace());

        QTest::mouseClick(hv, Qt::LeftButton, {}, title(0));
        QCOMPARE(table().indexName(), QString());
        QCOMPARE(shownName(0), QStringLiteral("zsák"));
        QCOMPARE(w->titleColourAt(0), editor::colourBtnFace());
        QCOMPARE(w->titleColourAt(1), editor::colour3DLight());

        w->ujGClick(); // edit state: a title click does nothing
        QTest::mouseClick(hv, Qt::LeftButton, {}, title(1));
        QCOMPARE(table().indexName(), QString());
        QCOMPARE(w->titleColourAt(1), editor::colour3DLight());
        w->megsemGClick();

        // After a column move the rules go by position; the unsorted colour comes from position 5.
        w->DBGrid1->header()->moveSection(3, 0);
        QTest::mouseClick(hv, Qt::LeftButton, {}, title(1)); // "PLU sz." now stands at 1
        QCOMPARE(table().indexName(), QStringLiteral("nevidx"));
        QCOMPARE(w->DataSource1->titleColour(0), editor::colourBtnFace());
        QCOMPARE(w->DataSource1->titleColour(3), editor::colour3DLight());
        QVERIFY(w->DataSource1->hasExplicitTitleColour(3));
        QVERIFY(!w->DataSource1->hasExplicitTitleColour(5));
    }

    // A title click only puts the rows in another order: the current record, the rows chosen
    // for a bulk change and the record at the top of the grid stay what they were.
    void titleClickKeepsCurrentSelectionAndTop()
    {
        std::vector<PluRow> rows;
        for (int plu = 1; plu <= 60; ++plu) // by name: PLU 31..60, then 1..30
            rows.push_back(
                {plu, QStringLiteral("%1%2").arg(plu <= 30 ? u'b' : u'a').arg(plu, 2, 10, QChar(u'0'))});
        start(rows);
        auto* grid = w->DBGrid1;
        auto pluAt = [&](int row) { return w->DataSource1->index(row, 0).data().toInt(); };
        auto selectedPlus = [&] {
            QList<int> plus;
            for (const QModelIndex& i : grid->selectionModel()->selectedRows())
                plus << pluAt(i.row());
            std::sort(plus.begin(), plus.end());
            return plus;
        };
        QVERIFY(grid->rowAt(grid->viewport()->height() - 1) < 25); // fewer rows shown than move
        // Written an hour ago: once a click has seen that, a title click reads nothing again.
        {
            QFile f(QDir::current().filePath(QStringLiteral("PLU.db")));
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600),
                                  QFileDevice::FileModificationTime));
        }
        QTest::qWait(int(common::kChangeTimeSlackNs / 1'000'000) + 20);
        QWidget* hv = grid->header()->viewport();
        QTest::mouseClick(hv, Qt::LeftButton, {}, title(4));
        const int reads = table().fileReads();
        QTest::mouseClick(cells(), Qt::LeftButton, {}, cell(2)); // PLU 3
        QTest::mouseClick(cells(), Qt::LeftButton, Qt::ControlModifier, cell(4)); // and PLU 5
        QCOMPARE(selectedPlus(), QList<int>({3, 5}));
        QCOMPARE(currentPlu(), 5);

        QTest::mouseClick(hv, Qt::LeftButton, {}, title(1));
        QCOMPARE(table().indexName(), QStringLiteral("nevidx"));
        QCOMPARE(pluAt(0), 31);
        QCOMPARE(currentPlu(), 5);
        QCOMPARE(pluAt(grid->currentIndex().row()), 5);
        QCOMPARE(selectedPlus(), QList<int>({3, 5}));
        QCOMPARE(pluAt(grid->rowAt(0)), 1);

        QTest::mouseClick(hv, Qt::LeftButton, {}, title(0));
        QCOMPARE(pluAt(grid->currentIndex().row()), 5);
        QCOMPARE(selectedPlus(), QList<int>({3, 5}));
        QCOMPARE(grid->rowAt(0), 0);
        QCOMPARE(table().fileReads(), reads);
    }

    // A title click reads the table again only when the file may have changed since it was
    // read: its identity changed, or was taken so soon after a write that a second write within
    // the same tick could hide behind it.
    void titleClickReadsOnlyAChangedFile()
    {
        start(kThree);
        QWidget* hv = w->DBGrid1->header()->viewport();
        const QString db = QDir::current().filePath(QStringLiteral("PLU.db"));
        const QDateTime hourAgo = QDateTime::currentDateTimeUtc().addSecs(-3600);
        auto setWriteTime = [&] {
            QFile f(db);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(hourAgo, QFileDevice::FileModificationTime));
        };
        auto click = [&](int position) { QTest::mouseClick(hv, Qt::LeftButton, {}, title(position)); };
        int reads = table().fileReads();
        click(4); // the file was written just now
        QCOMPARE(table().fileReads(), ++reads);

        // Last written an hour ago: the first click sees the new time, then nothing is read,
        // sorting by name included.
        setWriteTime();
        QTest::qWait(int(common::kChangeTimeSlackNs / 1'000'000) + 20);
        click(4);
        QCOMPARE(table().fileReads(), ++reads);
        click(4);
        click(1);
        click(0);
        QCOMPARE(table().fileReads(), reads);

        // Changed in place, the same size, its write time set back: the change time shows it.
        QTest::qWait(20);
        {
            QFile f(db);
            QVERIFY(f.open(QIODevice::ReadWrite));
            const QByteArray bytes = f.readAll();
            const qsizetype at = bytes.indexOf("szilva");
            QVERIFY(at > 0);
            QVERIFY(f.seek(at));
            QCOMPARE(f.write("SZILVA"), 6);
        }
        setWriteTime();
        click(4);
        QCOMPARE(table().fileReads(), ++reads);
        QCOMPARE(shownName(2), QStringLiteral("SZILVA"));

        // Another table object's write, and the click right after it reads again.
        std::vector<PluRow> four = kThree;
        four.push_back({40, QStringLiteral("barack")});
        editortest::writePluTable(four);
        click(4);
        QCOMPARE(table().fileReads(), ++reads);
        QCOMPARE(table().recordCount(), 4);
        QCOMPARE(shownName(3), QStringLiteral("barack"));
        click(4);
        QCOMPARE(table().fileReads(), ++reads);
    }

    void deleteKeys()
    {
        start(kThree);
        w->DBGrid1->setFocus();
        QTest::mouseClick(cells(), Qt::LeftButton, {}, cell(1));
        {
            testsupport::ModalAnswerer keep({QStringLiteral("Mégsem")});
            QTest::keyClick(w->DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
            QTRY_COMPARE(keep.seen().size(), 1);
            QCOMPARE(keep.seen()[0].title, QStringLiteral("Ellenőrző kérdés"));
            QCOMPARE(keep.seen()[0].text, QStringLiteral("Delete record?"));
            QCOMPARE(editortest::readPluTable().size(), 3u);
        }
        // The question closed, the keyboard is back in the grid.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->DBGrid1));
        QTest::keyClick(w->DBGrid1, Qt::Key_Insert);
        QCOMPARE(table().recordCount(), 3);
        QCOMPARE(table().state(), store::Table::State::Browse);
        {
            // Refused while editing: a save must find what Modify opened.
            testsupport::ModalAnswerer none;
            w->modositGClick();
            QTest::keyClick(w->DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
            QTest::qWait(100);
            QCOMPARE(none.seen().size(), 0);
            QCOMPARE(table().recordCount(), 3);
            w->megsemGClick();
        }
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->DBGrid1));
        testsupport::ModalAnswerer yes({QStringLiteral("Rendben")});
        QTest::keyClick(w->DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
        QTRY_COMPARE(yes.seen().size(), 1);
        const auto stored = editortest::readPluTable();
        QCOMPARE(stored.size(), 2u);
        QCOMPARE(stored[1].plu, 30);
    }

    void currentRowMarkedWithoutFocus_data()
    {
        QTest::addColumn<int>("where");
        QTest::newRow("grid has the focus") << 0;
        QTest::newRow("a button has the focus") << 1;
        QTest::newRow("another window is active") << 2; // as under "Delete record?"
    }
    void currentRowMarkedWithoutFocus()
    {
        QFETCH(int, where);
        // A palette whose inactive highlight is all but the grid's colour, as Windows' is.
        const QPalette before = QApplication::palette();
        QPalette pal = before;
        pal.setColor(QPalette::Active, QPalette::Highlight, QColor(0, 120, 215));
        pal.setColor(QPalette::Active, QPalette::HighlightedText, Qt::white);
        pal.setColor(QPalette::Inactive, QPalette::Highlight, QColor(245, 245, 245));
        pal.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::black);
        QApplication::setPalette(pal);
        const auto restore = qScopeGuard([&] { QApplication::setPalette(before); });
        start(kThree);
        w->DBGrid1->setFocus();
        QTest::mouseClick(cells(), Qt::LeftButton, {}, cell(1));
        QWidget other;
        if (where == 1) {
            w->KilepG->setFocus();
            QTRY_VERIFY(!w->DBGrid1->hasFocus());
        } else if (where == 2) {
            other.resize(100, 100);
            QVERIFY(testsupport::clickToFront(other));
        }
        const QImage shot = cells()->grab().toImage();
        const QColor base = cells()->palette().color(QPalette::Base);
        // The share of a row's pixels that stand out from the grid's colour.
        const auto marked = [&](int row) {
            const QRect r = w->DBGrid1->visualRect(w->DataSource1->index(row, 1)).adjusted(1, 1, -1, -1);
            int far = 0;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x) {
                    const QColor c = shot.pixelColor(x, y);
                    far += std::abs(c.red() - base.red()) + std::abs(c.green() - base.green())
                            + std::abs(c.blue() - base.blue())
                        > 60;
                }
            return double(far) / (r.width() * r.height());
        };
        QVERIFY2(marked(1) > 0.5, qPrintable(QString::number(marked(1))));
        QVERIFY2(marked(0) < 0.3, qPrintable(QString::number(marked(0))));
    }

    void layoutAtDesignSize()
    {
        start(kThree);
        QCOMPARE(w->outerSize(), QSize(640, 480));
        QCOMPARE(magKul, 199);
        QCOMPARE(szelKul, 30);
        QCOMPARE(panelKul, 30);
        QCOMPARE(w->DBGrid1->geometry(), QRect(11, 160, 610, 281));
        QCOMPARE(w->Panel1->geometry(), QRect(11, 56, 610, 89));
        const int widths[7] = {64, 180, 50, 50, 80, 100, 50};
        for (int c = 0; c < 7; ++c)
            QCOMPARE(w->DBGrid1->header()->sectionSize(c), widths[c]);
        const struct {
            QWidget* wdg;
            QRect r;
        } editors[] = {
            {w->kodE, {8, 24, 57, 21}},      {w->nevE, {88, 24, 129, 21}},  {w->afaE, {240, 24, 37, 21}},
            {w->gyujtoE, {296, 24, 41, 21}}, {w->arE, {352, 24, 73, 21}},   {w->EANE, {448, 24, 89, 21}},
            {w->pdE, {560, 24, 41, 21}},     {w->mentG, {213, 62, 75, 20}}, {w->megsemG, {321, 62, 75, 20}},
            {w->KilepG, {11, 16, 75, 25}},   {w->ujG, {224, 16, 75, 25}},   {w->modositG, {332, 16, 75, 25}},
            {w->feltoltG, {546, 16, 75, 25}}};
        for (const auto& e : editors) {
            if (e.wdg == w->EANE) {
                // The barcode field is wider wherever 89 pixels cannot show 13 digits in the
                // machine's font; it grows only to the right, short of the next field.
                QCOMPARE(e.wdg->geometry().topLeft(), e.r.topLeft());
                QCOMPARE(e.wdg->height(), e.r.height());
                QCOMPARE(e.wdg->width(), std::max(89, w->barcodeWidthFor(w->EANE->font())));
                QVERIFY(e.wdg->geometry().right() + 4 < w->pdE->x());
                continue;
            }
            QCOMPARE(e.wdg->geometry(), e.r);
        }
        const struct {
            QLabel* l;
            int left;
        } labels[] = {{w->Label1, 8},   {w->Label2, 88},  {w->Label3, 240}, {w->Label4, 296},
                      {w->Label6, 352}, {w->Label5, 448}, {w->Label7, 560}};
        for (const auto& l : labels)
            QCOMPARE(l.l->x(), l.left);
        QCOMPARE(w->DBGrid1->font().pointSize(), 8);
        QVERIFY(w->DBGrid1->header()->font().bold());
    }

    void maximizeAndRestore()
    {
        start(kThree);
        w->showMaximized();
        QTRY_VERIFY(w->isMaximized());
        QTRY_VERIFY(w->outerSize().width() > 640);
        const QSize outer = w->outerSize();
        QCOMPARE(w->DBGrid1->size(), QSize(outer.width() - 30, outer.height() - 199));
        QCOMPARE(w->Panel1->width(), outer.width() - 30);
        QCOMPARE(w->DBGrid1->font().pointSize(), 12);
        QCOMPARE(w->DBGrid1->header()->font().pointSize(), 12);
        QCOMPARE(w->kodE->font().pointSize(), 10);
        QCOMPARE(w->pdE->font().pointSize(), 10);
        QCOMPARE(w->Label1->font().pointSize(), 8);
        w->showNormal();
        QTRY_VERIFY(!w->isMaximized());
        QTRY_COMPARE(w->outerSize(), QSize(640, 480));
        QCOMPARE(w->DBGrid1->size(), QSize(610, 281));
        QCOMPARE(w->DBGrid1->font().pointSize(), 8);
        QCOMPARE(w->kodE->font().pointSize(), 8);
        QCOMPARE(w->nevE->x(), 88);
    }

    void gridFollowsTheTableBothWays()
    {
        start(kThree);
        QAbstractItemModelTester tester(w->DataSource1,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(w->DataSource1->index(1, 4).data().toString(), QStringLiteral("250 Ft"));
        QCOMPARE(w->DataSource1->index(1, 2).data().toString(), QStringLiteral("2"));
        QCOMPARE(w->DataSource1->index(0, 5).data().toString(), QString());
        QCOMPARE(w->DataSource1->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("Gyüjtő"));
        w->DBGrid1->setCurrentIndex(w->DataSource1->index(2, 0));
        QCOMPARE(table().currentRow(), 2);
        table().first();
        QCOMPARE(w->DBGrid1->currentIndex().row(), 0);
        w->DBGrid1->setFocus();
        QTest::keyClick(w->DBGrid1, Qt::Key_End);
        QCOMPARE(currentPlu(), 30);
        QTest::keyClick(w->DBGrid1, Qt::Key_Up);
        QCOMPARE(currentPlu(), 20);
        QTest::keyClick(w->DBGrid1, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(currentPlu(), 10);
        // Tab steps through the columns and on to the next row without leaving the grid.
        for (int i = 0; i < 7; ++i)
            QTest::keyClick(w->DBGrid1, Qt::Key_Tab);
        QVERIFY(w->DBGrid1->hasFocus());
        QCOMPARE(currentPlu(), 20);
    }

    void settingsFromThePopupMenu()
    {
        start(kThree);
        w->ujGClick();
        // Controls without a menu of their own pass the right click on to the window.
        for (QWidget* target : {static_cast<QWidget*>(w->Panel1), w->DBGrid1->viewport(),
                                static_cast<QWidget*>(w->KilepG), static_cast<QWidget*>(w->Label1)}) {
            QContextMenuEvent ev(QContextMenuEvent::Mouse, QPoint(5, 5), target->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(target, &ev);
            QTRY_VERIFY2(w->PMenu->isVisible(), qPrintable(target->objectName()));
            w->PMenu->hide();
        }
        TbeallitF dialog(w.get());
        beallitF = &dialog;
        testsupport::ModalAnswerer answerer({}, 200);
        w->beallitG->trigger();
        beallitF = nullptr;
        QCOMPARE(answerer.seen().size(), 1); // it was shown modally
        QVERIFY(inEditState(*w));
    }
};

int runMainWindowTest(int argc, char** argv)
{
    TestMainWindow t;
    return QTest::qExec(&t, argc, argv);
}

#include "MainWindowTest.moc"
