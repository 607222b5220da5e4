#include "editor/FoU.h"

#include "common/Errors.h"
#include "common/PluRules.h"
#include "editor/CurrencyEdit.h"
#include "editor/FindBar.h"
#include "editor/HelpGuide.h"
#include "editor/Layout.h"
#include "editor/LimitedEdit.h"
#include "editor/OneKeyChoice.h"
#include "editor/PluGrid.h"
#include "editor/PluGridModel.h"
#include "editor/PluSave.h"
#include "editor/SpinEdit.h"
#include "editor/UploadFlow.h"
#include "settings/KonfigFile.h"
#include "store/Field.h"
#include "store/Table.h"
#include "store/TableDamage.h"
#include "store/aU.h"
#include "store/paradox/Paradox.h"
#include "ui/CommandButton.h"
#include "ui/FormFont.h"
#include "ui/Messages.h"
#include "upload/RexonLoader.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <QWindow>

bool ujPlu = false;
bool duplaKatt = false;
bool gombokBe = false;
qint32 sorSzam = 0;
qint32 eredetiKod = 0;
QColor panelSzin;
qint32 magKul = 0;
qint32 szelKul = 0;
qint32 panelKul = 0;

TFoF* FoF = nullptr;

namespace {

const QColor kFormColour(240, 202, 166); // 10930928
const QColor kEditPanelColour(210, 206, 174); // 11456210
const QColor kGridColour(242, 242, 242); // 15921906

constexpr int kButtonTop = 16;
constexpr int kPanelTop = 56;
constexpr int kPanelHeight = 89;
constexpr int kGridTop = 160;

QFont baseFont(int pointSize)
{
    return ui::formFont(pointSize);
}

void paintAll(QWidget* w, QPalette::ColorRole role, const QColor& c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::All, role, c);
    w->setPalette(p);
}

QString lines(std::initializer_list<const char*> parts)
{
    QStringList l;
    for (const char* s : parts)
        l << QString::fromUtf8(s);
    return l.join(QLatin1Char('\n'));
}

} // namespace

TFoF::TFoF(QWidget* parent) : QWidget(parent)
{
    ujPlu = false;
    duplaKatt = false;
    gombokBe = false;
    sorSzam = 0;
    eredetiKod = 0;
    panelSzin = QColor();
    magKul = szelKul = panelKul = 0;

    setObjectName(QStringLiteral("FoF"));
    setWindowTitle(QStringLiteral("TARVO Wexa M / Lumo M PLU feltöltés"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    setFont(baseFont(8));
    setAutoFillBackground(true);
    paintAll(this, QPalette::Window, kFormColour);
    resize(kDesignWidth, kDesignHeight);
    buildControls();
    FormCreate();
    updateMinimumSize();
    // The keyboard starts in the grid, where the browse state's keys (Enter, a scanner) act.
    DBGrid1->setFocus(Qt::OtherFocusReason);
    FoF = this;
}

TFoF::~TFoF()
{
    if (FoF == this)
        FoF = nullptr;
}

void TFoF::buildControls()
{
    auto button = [this](QWidget* parent, const char* name, const char* caption, int left, int top,
                         int height) {
        // Alt letters act at once: the keys typed after Alt+U reach the opened panel.
        auto* b = new ui::CommandButton(QString::fromUtf8(caption), parent);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(left, top, 75, height);
        b->setAutoDefault(false);
        return b;
    };

    KilepG = button(this, "KilepG", "&Kilépés", 11, kButtonTop, 25);
    KilepG->setToolTip(QStringLiteral("Kilépés a programból"));

    DataSource1 = new editor::PluGridModel(this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    DBGrid1 = new editor::PluGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(DataSource1);
    DBGrid1->setGeometry(11, kGridTop, 610, 281);
    DBGrid1->setToolTip(lines({"Rendezés az oszlopnévre kattintással.",
                               "A táblázat adatai módosíthatók az adott sorra történő dupla "
                               "kattintással is."}));
    DBGrid1->setAutoFillBackground(true);
    paintAll(DBGrid1, QPalette::Base, kGridColour);
    paintAll(DBGrid1->viewport(), QPalette::Base, kGridColour);
    // Grid lines are drawn a shade darker than the view's window colour: keep them neutral grey
    // instead of the form's colour.
    paintAll(DBGrid1, QPalette::Window, QColor(230, 230, 230));
    {
        const int widths[7] = {64, 180, 50, 50, 80, 100, 50};
        for (int c = 0; c < editor::PluGridModel::kColumns; ++c)
            DBGrid1->header()->resizeSection(c, widths[c]);
    }

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Raised);
    Panel1->setGeometry(11, kPanelTop, 610, kPanelHeight);
    Panel1->setAutoFillBackground(true);
    paintAll(Panel1, QPalette::Window, kFormColour);

    auto label = [this](const char* name, const char* text, int left, int width) {
        auto* l = new QLabel(QString::fromUtf8(text), Panel1);
        l->setObjectName(QString::fromLatin1(name));
        // A little room above the text: accented capitals rise above the ascent.
        l->setContentsMargins(0, 1, 0, 0);
        l->setGeometry(left, 7, std::max(width, l->sizeHint().width()), 15);
        // Captions stay readable in the greyed panel; the editors' colour shows the state.
        QPalette p = l->palette();
        p.setColor(QPalette::Disabled, QPalette::WindowText, p.color(QPalette::Active, QPalette::WindowText));
        l->setPalette(p);
        return l;
    };
    Label1 = label("Label1", "PLU szám:", 8, 51);
    Label2 = label("Label2", "Név:", 88, 23);
    Label3 = label("Label3", "ÁFA:", 240, 23);
    Label4 = label("Label4", "Gyüjtő:", 296, 33);
    Label6 = label("Label6", "Ár:", 352, 13);
    Label5 = label("Label5", "Vonalkód:", 448, 48);
    Label7 = label("Label7", "Tiz.pont:", 560, 41);

    kodE = new editor::SpinEdit(Panel1);
    kodE->setObjectName(QStringLiteral("kodE"));
    kodE->setGeometry(8, 24, 57, 21);
    kodE->setRange(plu::kMinNumber, plu::kMaxNumber);
    kodE->setMaxLength(plu::digitsOf(plu::kMaxNumber));
    kodE->setValue(1);
    kodE->setToolTip(QStringLiteral("PLU szám, max. %1").arg(plu::kMaxNumber));

    nevE = new editor::LimitedEdit(Panel1);
    nevE->setObjectName(QStringLiteral("nevE"));
    nevE->setGeometry(88, 24, 129, 21);
    nevE->setInputLimit(plu::kMaxTypedName);
    nevE->setToolTip(QStringLiteral("PLU (termék) neve, max. %1 karakter").arg(plu::kMaxTypedName));

    afaE = new QComboBox(Panel1);
    afaE->setObjectName(QStringLiteral("afaE"));
    afaE->setGeometry(240, 24, 37, 21);
    afaE->addItems({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
                    QStringLiteral("E")});
    afaE->setCurrentIndex(-1);
    afaE->setToolTip(lines({"ÁFA kulcsok.", "A -   5%", "B - 18%", "C - 27%", "D - AJT", "E - TAM"}));

    gyujtoE = new editor::SpinEdit(Panel1);
    gyujtoE->setObjectName(QStringLiteral("gyujtoE"));
    gyujtoE->setGeometry(296, 24, 41, 21);
    gyujtoE->setRange(plu::kMinDepartment, plu::kMaxDepartment);
    gyujtoE->setMaxLength(plu::digitsOf(plu::kMaxDepartment));
    gyujtoE->setValue(1);
    gyujtoE->setToolTip(
        lines({"Gyüjtő száma, max.12 ", "(Csak a pénztárgépben definiált számú gyüjtő használható!)",
               "(Nem definiál újabb gyüjtőt a pénztárgépben!)"}));

    arE = new editor::CurrencyEdit(Panel1);
    arE->setObjectName(QStringLiteral("arE"));
    arE->setGeometry(352, 24, 73, 21);
    arE->setToolTip(QStringLiteral("Egységár"));

    EANE = new editor::LimitedEdit(Panel1);
    EANE->setObjectName(QStringLiteral("EANE"));
    EANE->setGeometry(448, 24, 89, 21);
    EANE->setInputLimit(plu::kBarcodeDigits);
    EANE->setToolTip(QStringLiteral("Vonalkód  (EAN13)"));
    EANE->installEventFilter(this);

    pdE = new QComboBox(Panel1);
    pdE->setObjectName(QStringLiteral("pdE"));
    pdE->setGeometry(560, 24, 41, 21);
    pdE->addItems({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    pdE->setToolTip(lines({"A megadható mennyiség", "tizedes jegyeinek száma,", "max. 3."}));
    editor::chooseByOneKey(afaE);
    editor::chooseByOneKey(pdE);

    mentG = button(Panel1, "mentG", "Menté&s", 213, 62, 20);
    megsemG = button(Panel1, "megsemG", "Mégs&em", 321, 62, 20);

    ujG = button(this, "ujG", "Új PL&U", 224, kButtonTop, 25);
    ujG->setToolTip(QStringLiteral("Új PLU (termék) felvétele"));
    modositG = button(this, "modositG", "&Módosítás", 332, kButtonTop, 25);
    modositG->setToolTip(QStringLiteral("PLU (termék) módosítása"));
    feltoltG = button(this, "feltoltG", "&Feltöltés", 546, kButtonTop, 25);
    feltoltG->setToolTip(QStringLiteral("PLU-k (termékek) adatainak feltöltése a pénztárgépre"));

    PMenu = new QMenu(this);
    PMenu->setObjectName(QStringLiteral("PMenu"));
    // Every command has a shortcut, shown in the menu: a keyboard without a Menu key reaches
    // them all.
    auto command = [this](const char* name, const char* caption, const QKeySequence& key) {
        QAction* a = PMenu->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(key);
        // Shortcuts work while the menu is closed.
        addAction(a);
        return a;
    };
    beallitG = command("beallitG", "&Beállítás", QKeySequence(Qt::CTRL | Qt::Key_B));
    nevjegyG = command("nevjegyG", "&Névjegy", QKeySequence(Qt::CTRL | Qt::Key_N));
    PMenu->addSeparator();
    keresG = command("keresG", "&Keresés…", QKeySequence(Qt::CTRL | Qt::Key_F));
    kovetkezoG = command("kovetkezoG", "Következő &találat", QKeySequence(Qt::Key_F3));
    PMenu->addSeparator();
    importG = command("importG", "&Importálás fájlból…", QKeySequence(Qt::CTRL | Qt::Key_I));
    exportG = command("exportG", "&Exportálás CSV-be…", QKeySequence(Qt::CTRL | Qt::Key_E));
    tomegesG = command("tomegesG", "Tö&meges módosítás…", QKeySequence(Qt::CTRL | Qt::Key_T));
    PMenu->addSeparator();
    cimkeG = command("cimkeG", "&Címkék…", QKeySequence(Qt::CTRL | Qt::Key_P));
    arlistaG = command("arlistaG", "&Árlista…", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    PMenu->addSeparator();
    naploG = command("naploG", "Feltöltési nap&ló", QKeySequence(Qt::CTRL | Qt::Key_L));
    visszaG = command("visszaG", "&Visszaállítás…", QKeySequence(Qt::CTRL | Qt::Key_R));
    PMenu->addSeparator();
    sugoG = command("sugoG", "&Súgó", QKeySequence(Qt::Key_F1));

    keresSor = new editor::FindBar(this);

    // Shift+F10 is the pop-up menu's key as the Menu key is: the focused control's menu, the
    // window's own where the control has none.
    auto* menuKey = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), this);
    connect(menuKey, &QShortcut::activated, this, [this] {
        QWidget* w = QApplication::focusWidget();
        if (!w || w->window() != this)
            w = this;
        const QPoint pos = w->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
        QContextMenuEvent e(QContextMenuEvent::Keyboard, pos, w->mapToGlobal(pos));
        QApplication::sendEvent(w, &e);
    });

    // A disabled button swallows the right click; the window's menu should still open there.
    for (QPushButton* b : {KilepG, ujG, modositG, feltoltG, mentG, megsemG})
        b->installEventFilter(this);

    // Tab order: the command buttons, the grid, then the panel's editors and buttons.
    QWidget* order[] = {KilepG, ujG,     modositG, feltoltG, DBGrid1, kodE,  nevE,
                        afaE,   gyujtoE, arE,      EANE,     pdE,     mentG, megsemG};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);

    auto guardedSlot = [this](void (TFoF::*f)()) {
        return [this, f] { ui::guarded([&] { (this->*f)(); }); };
    };
    connect(KilepG, &QPushButton::clicked, this, guardedSlot(&TFoF::KilepGClick));
    // The keyboard follows the state: into the panel when an edit begins (even when the table
    // then failed, the panel is open), back to the grid's current record when it ends.
    auto thenFocus = [this](void (TFoF::*f)(), QWidget* editor) {
        return [this, f, editor] {
            ui::guarded([&] { (this->*f)(); });
            focusAfterCommand(editor);
        };
    };
    connect(ujG, &QPushButton::clicked, this, thenFocus(&TFoF::ujGClick, kodE));
    connect(modositG, &QPushButton::clicked, this, thenFocus(&TFoF::modositGClick, nevE));
    connect(feltoltG, &QPushButton::clicked, this, guardedSlot(&TFoF::feltoltGClick));
    connect(mentG, &QPushButton::clicked, this, thenFocus(&TFoF::mentGClick, nullptr));
    connect(megsemG, &QPushButton::clicked, this, thenFocus(&TFoF::megsemGClick, nullptr));
    connect(beallitG, &QAction::triggered, this, guardedSlot(&TFoF::beallitGClick));
    connect(nevjegyG, &QAction::triggered, this, guardedSlot(&TFoF::nevjegyGClick));
    connect(keresG, &QAction::triggered, this, guardedSlot(&TFoF::keresGClick));
    connect(kovetkezoG, &QAction::triggered, this, guardedSlot(&TFoF::kovetkezoGClick));
    connect(importG, &QAction::triggered, this, guardedSlot(&TFoF::importGClick));
    connect(exportG, &QAction::triggered, this, guardedSlot(&TFoF::exportGClick));
    connect(sugoG, &QAction::triggered, this, guardedSlot(&TFoF::sugoGClick));
    connect(naploG, &QAction::triggered, this, guardedSlot(&TFoF::naploGClick));
    connect(cimkeG, &QAction::triggered, this, guardedSlot(&TFoF::cimkeGClick));
    connect(arlistaG, &QAction::triggered, this, guardedSlot(&TFoF::arlistaGClick));
    connect(visszaG, &QAction::triggered, this, guardedSlot(&TFoF::visszaGClick));
    connect(tomegesG, &QAction::triggered, this, guardedSlot(&TFoF::tomegesGClick));
    connect(keresSor, &editor::FindBar::textEdited, this,
            [this](const QString& text) { ui::guarded([&] { findText(text); }); });
    connect(keresSor, &editor::FindBar::nextRequested, this, guardedSlot(&TFoF::kovetkezoGClick));
    connect(keresSor, &editor::FindBar::scanned, this,
            [this](const QString& code) { ui::guarded([&] { showScanned(code, true); }); });
    connect(DBGrid1, &editor::PluGrid::barcodeScanned, this,
            [this](const QString& code) { ui::guarded([&] { showScanned(code, false); }); });
    connect(keresSor, &editor::FindBar::closed, this, [this] { DBGrid1->setFocus(Qt::OtherFocusReason); });
    connect(DBGrid1, &editor::PluGrid::cellClicked, this, guardedSlot(&TFoF::DBGrid1CellClick));
    connect(DBGrid1, &editor::PluGrid::gridDoubleClicked, this, thenFocus(&TFoF::DBGrid1DblClick, nevE));
    connect(DBGrid1, &editor::PluGrid::openRequested, this, [this, thenFocus] {
        // Enter opens the current record as the Modify button would, in the browse state only:
        // in the edit state it would throw away what was typed.
        if (gombokBe)
            thenFocus(&TFoF::modositGClick, nevE)();
    });
    connect(DBGrid1, &editor::PluGrid::titleClicked, this,
            [this](int position) { ui::guarded([&] { DBGrid1TitleClick(position); }); });
    connect(DBGrid1, &editor::PluGrid::deleteRequested, this, guardedSlot(&TFoF::deleteRecord));
    connect(DBGrid1, &editor::PluGrid::cancelRequested, this, guardedSlot(&TFoF::cancelPending));
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& cur) {
                ui::guarded([&] { gridCurrentChanged(cur.isValid() ? cur.row() : -1); });
            });
    connect(DataSource1, &QAbstractItemModel::modelReset, this, &TFoF::syncGridToTable);
}

store::Table& TFoF::PluT() const
{
    if (!store::aF)
        throw common::DatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    return store::aF->PluT;
}

// ---- layout ---------------------------------------------------------------------------------

QSize TFoF::outerSize() const
{
    return frameGeometry().size();
}

void TFoF::FormCreate()
{
    const QSize outer = outerSize();
    magKul = outer.height() - DBGrid1->height();
    szelKul = outer.width() - DBGrid1->width();
    panelKul = outer.width() - Panel1->width();
}

void TFoF::applyFonts(int cellPt, int titlePt, int editorPt)
{
    const QFont cells = baseFont(cellPt);
    if (DBGrid1->font() != cells)
        DBGrid1->setFont(cells);
    // Rows as high as the text and a little room; all rows alike, so 8179 of them cost nothing.
    const int rowHeight = QFontMetrics(cells).height() + 4;
    if (DBGrid1->verticalHeader()->defaultSectionSize() != rowHeight)
        DBGrid1->verticalHeader()->setDefaultSectionSize(rowHeight);
    QFont title = baseFont(titlePt);
    title.setBold(true);
    if (DBGrid1->header()->font() != title)
        DBGrid1->header()->setFont(title);
    const QFont editorFont = baseFont(editorPt);
    for (QWidget* w : std::initializer_list<QWidget*>{kodE, nevE, afaE, gyujtoE, arE, EANE, pdE})
        if (w->font() != editorFont)
            w->setFont(editorFont);
}

void TFoF::FormResize()
{
    QSize outer = outerSize();
    // Below the minimum (a window manager that ignores it) the controls keep the minimum's
    // layout, cut off at the edge rather than drawn over each other, until the size comes back.
    if (!isMaximized() && !minimumSize().isEmpty())
        outer = outer.expandedTo(minimumSize() + (outer - size()));
    editor::Layout l =
        editor::computeLayout(outer.width(), outer.height(), windowState() & Qt::WindowMaximized,
                              editor::LayoutMargins{magKul, szelKul, panelKul});
    editor::widenBarcode(l, barcodeWidthFor(baseFont(l.editorPointSize)));

    DBGrid1->resize(l.gridWidth, l.gridHeight);
    Panel1->resize(l.panelWidth, Panel1->height());
    for (int pos = 0; pos < editor::PluGridModel::kColumns; ++pos)
        DBGrid1->header()->resizeSection(DBGrid1->header()->logicalIndex(pos), l.columnWidths[pos]);

    QWidget* editors[editor::EditorCount] = {kodE, nevE, afaE, gyujtoE, arE, EANE, pdE};
    QLabel* labels[editor::EditorCount] = {Label1, Label2, Label3, Label4, Label6, Label5, Label7};
    for (int e = 0; e < editor::EditorCount; ++e) {
        QWidget* w = editors[e];
        w->setGeometry(l.editorLefts[e], w->y(), l.editorWidths[e], w->height());
        labels[e]->move(l.labelLefts[e], labels[e]->y());
    }
    mentG->move(l.mentLeft, mentG->y());
    megsemG->move(l.megsemLeft, megsemG->y());
    ujG->move(l.ujLeft, ujG->y());
    modositG->move(l.modositLeft, modositG->y());
    feltoltG->move(l.feltoltLeft, feltoltG->y());
    applyFonts(l.cellPointSize, l.titlePointSize, l.editorPointSize);
    placeFindBar();
}

int TFoF::barcodeWidthFor(const QFont& font) const
{
    // What QLineEdit lays around its text: the style's frame and margins, its own 2-pixel
    // margin on each side and the cursor after the last digit.
    const QFontMetrics fm(font);
    int digit = 0;
    for (char c = '0'; c <= '9'; ++c)
        digit = std::max(digit, fm.horizontalAdvance(QLatin1Char(c)));
    const QMargins text = EANE->textMargins();
    const QMargins contents = EANE->contentsMargins();
    const int inner =
        13 * digit + 2 * 2 + 1 + text.left() + text.right() + contents.left() + contents.right();
    QStyleOptionFrame opt;
    opt.initFrom(EANE);
    opt.lineWidth = EANE->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, EANE);
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    return EANE->style()
        ->sizeFromContents(QStyle::CT_LineEdit, &opt, QSize(inner, fm.height()), EANE)
        .width();
}

editor::FitNeeds TFoF::fitNeeds() const
{
    editor::FitNeeds n;
    n.margins = {magKul, szelKul, panelKul};
    if (const QWindow* h = windowHandle()) {
        const QMargins m = h->frameMargins();
        n.frameWidth = m.left() + m.right();
    }
    n.panelFrame = Panel1->frameWidth();
    n.barcodeWidth = barcodeWidthFor(baseFont(8));
    const QLabel* labels[editor::EditorCount] = {Label1, Label2, Label3, Label4, Label6, Label5, Label7};
    for (int e = 0; e < editor::EditorCount; ++e)
        n.labelWidths[e] = labels[e]->width();
    // Titles as they are drawn when the window is not maximized: bold 8 points, the header's
    // margin on each side.
    QFont title = baseFont(8);
    title.setBold(true);
    const QFontMetrics tm(title);
    const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, DBGrid1->header());
    for (int pos = 0; pos < editor::PluGridModel::kColumns; ++pos) {
        const QString t =
            DataSource1->headerData(DBGrid1->header()->logicalIndex(pos), Qt::Horizontal, Qt::DisplayRole)
                .toString();
        n.titleWidths[pos] = tm.horizontalAdvance(t) + 2 * margin;
    }
    for (const QPushButton* b : {KilepG, ujG, modositG, feltoltG, mentG, megsemG}) {
        QString caption = b->text();
        caption.remove(QLatin1Char('&'));
        n.buttonTextWidth = std::max(n.buttonTextWidth, b->fontMetrics().horizontalAdvance(caption) + 8);
    }
    return n;
}

void TFoF::updateMinimumSize()
{
    const editor::FitNeeds n = fitNeeds();
    const int outerWidth = editor::minimumOuterWidth(n);
    // The grid keeps its title row and two records.
    const QFontMetrics cells(baseFont(8));
    const int gridNeeds =
        2 * DBGrid1->frameWidth() + DBGrid1->header()->sizeHint().height() + 2 * (cells.height() + 4);
    const int outerHeight = std::max(editor::kMinimumOuterHeight, magKul + gridNeeds);
    QMargins frame;
    if (const QWindow* h = windowHandle())
        frame = h->frameMargins();
    // Qt's minimum is the inner size; the layout's arithmetic is in outer sizes.
    setMinimumSize(outerWidth - frame.left() - frame.right(), outerHeight - frame.top() - frame.bottom());
}

void TFoF::placeFindBar()
{
    // Over the panel's lower edge, where Save and Cancel sit unused in the browse state.
    const int h = std::max(26, keresSor->sizeHint().height());
    keresSor->setGeometry(Panel1->x() + 4, Panel1->y() + Panel1->height() - h - 4, Panel1->width() - 8, h);
}

void TFoF::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    FormResize();
    // Qt keeps its own resizes above the minimum, but a window manager may not: ask for the
    // minimum back. A manager that refuses sends no new size, so this does not repeat.
    if (!isMinimized() && !isMaximized() && !isFullScreen()
        && (width() < minimumWidth() || height() < minimumHeight()))
        QTimer::singleShot(0, this, [this] {
            if (width() < minimumWidth() || height() < minimumHeight())
                resize(size().expandedTo(minimumSize()));
        });
}

void TFoF::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange)
        FormResize();
}

void TFoF::fixOuterSize()
{
    // The design size is the outer size; the frame is known only once a window manager framed
    // the window. Without one the frame is empty and nothing changes.
    if (outerFixed_ || !windowHandle() || isMaximized() || isFullScreen())
        return;
    const QMargins m = windowHandle()->frameMargins();
    if (m.isNull())
        return;
    outerFixed_ = true;
    updateMinimumSize();
    resize(kDesignWidth - m.left() - m.right(), kDesignHeight - m.top() - m.bottom());
    if (QScreen* s = screen()) {
        const QRect avail = s->availableGeometry();
        move(avail.center() - QPoint(kDesignWidth / 2, kDesignHeight / 2));
    }
}

void TFoF::moveEvent(QMoveEvent* e)
{
    QWidget::moveEvent(e);
    fixOuterSize();
}

void TFoF::showCentred()
{
    resize(kDesignWidth, kDesignHeight);
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect avail = s->availableGeometry();
        move(avail.center() - QPoint(kDesignWidth / 2, kDesignHeight / 2));
    }
    show();
    fixOuterSize();
    activateWindow();
    raise();
}

// ---- states -------------------------------------------------------------------------------

void TFoF::aktiv(bool edit)
{
    Panel1->setEnabled(edit);
    mentG->setEnabled(edit);
    megsemG->setEnabled(edit);
    const QColor editorColour =
        edit ? QGuiApplication::palette().color(QPalette::Active, QPalette::Base) : editor::colour3DLight();
    for (QWidget* w : std::initializer_list<QWidget*>{kodE, nevE, afaE, gyujtoE, EANE, arE, pdE}) {
        paintAll(w, QPalette::Base, editorColour);
        if (qobject_cast<QComboBox*>(w))
            paintAll(w, QPalette::Button, editorColour);
    }
    paintAll(Panel1, QPalette::Window, edit ? kEditPanelColour : panelSzin);
    gombok(!edit);
}

void TFoF::gombok(bool enabled)
{
    KilepG->setEnabled(enabled);
    ujG->setEnabled(enabled);
    modositG->setEnabled(enabled);
    feltoltG->setEnabled(enabled);
    gombokBe = enabled;
    // Finding moves the grid's record and import rewrites the table: browse state only.
    for (QAction* a : {keresG, kovetkezoG, importG, exportG, naploG, visszaG, tomegesG})
        a->setEnabled(enabled);
    if (!enabled)
        keresSor->hideBar();
}

void TFoF::ures()
{
    kodE->clear();
    nevE->clear();
    afaE->setCurrentIndex(-1);
    gyujtoE->clear();
    EANE->clear();
    arE->clearValue();
    pdE->setCurrentIndex(3);
}

QWidget* TFoF::fieldNamedBy(int saveResult) const
{
    switch (editor::SaveResult(saveResult)) {
    case editor::SaveResult::DuplicateNumber: return kodE;
    case editor::SaveResult::NoName: return nevE;
    case editor::SaveResult::NoVat: return afaE;
    case editor::SaveResult::ShortBarcode: return EANE;
    default: return nullptr;
    }
}

void TFoF::focusAfterCommand(QWidget* editor)
{
    if (gombokBe) {
        DBGrid1->setFocus(Qt::OtherFocusReason);
    } else if (editor && Panel1->isEnabled()) {
        // As if tabbed to: the whole text selected, so typing replaces it.
        editor->setFocus(Qt::TabFocusReason);
        if (editor == kodE)
            kodE->selectAll();
    }
}

// ---- activation and closing -----------------------------------------------------------------

bool TFoF::event(QEvent* e)
{
    const bool r = QWidget::event(e);
    // The controls have their fonts once the first resize laid them out.
    if (e->type() == QEvent::Show)
        updateMinimumSize();
    // Runs once, at the first activation after start-up; the program's own modal windows hand
    // the focus back without running it again.
    if (e->type() == QEvent::WindowActivate && !activated_) {
        activated_ = true;
        ui::guarded([this] { FormActivate(); });
    }
    return r;
}

void TFoF::FormActivate()
{
    ures();
    panelSzin = Panel1->palette().color(QPalette::Window).toRgb();
    setTitleColourAt(0, editor::colourBtnFace());
    aktiv(false);
    bindGrid();
    try {
        PluT().open();
    } catch (const common::Error& e) {
        // A table that does not open is damaged or incomplete: the top-level handler's message,
        // and the help leads to restoring a backup. The activation ends here as it would have.
        if (ui::showErrorOfferingHelp(e.text()))
            showHelp(editor::helpIdDamaged());
        return;
    }
    settings::ensureKonfig();
    // A table that shows but cannot take a change is said now, not at the first Save.
    if (const QString problem = PluT().writeProblem(); !problem.isEmpty())
        ui::errorBox(store::unwritableTableText(PluT().filePath(), problem), this);
}

void TFoF::FormCloseQuery(bool& canClose)
{
    canClose = gombokBe;
}

void TFoF::closeEvent(QCloseEvent* e)
{
    bool canClose = true;
    FormCloseQuery(canClose);
    if (canClose)
        e->accept();
    else
        e->ignore();
}

void TFoF::KilepGClick()
{
    PluT().close();
    close();
}

// ---- commands -------------------------------------------------------------------------------

void TFoF::ujGClick()
{
    ujPlu = true;
    aktiv(true);
    rendez(0);
    PluT().last();
    eredetiKod = 0;
    kodE->setValue(PluT().fieldByName(QStringLiteral("PluSz")).asFloat() + 1);
    gyujtoE->setValue(1);
}

void TFoF::modositGClick()
{
    ujPlu = false;
    aktiv(true);
    rendez(0);
    store::Table& t = PluT();
    sorSzam = t.recNo();
    eredetiKod = t.fieldByName(QStringLiteral("PluSz")).asInteger();
    auto listIndex = [](QComboBox* box, int i) { box->setCurrentIndex(i >= 0 && i < box->count() ? i : -1); };
    kodE->setValue(t.fieldByName(QStringLiteral("PluSz")).asFloat());
    nevE->setText(t.fieldByName(QStringLiteral("nev")).asString());
    listIndex(afaE, t.fieldByName(QStringLiteral("afa")).asInteger() - 1);
    gyujtoE->setValue(t.fieldByName(QStringLiteral("gyujto")).asFloat());
    EANE->setText(t.fieldByName(QStringLiteral("EAN")).asString());
    arE->setValue(t.fieldByName(QStringLiteral("ar")).asFloat());
    listIndex(pdE, t.fieldByName(QStringLiteral("pd")).asInteger());
}

void TFoF::megsemGClick()
{
    if (duplaKatt) {
        duplaKatt = false;
        return;
    }
    aktiv(false);
    ures();
    // Nothing typed is kept, so neither is a record the table refused to post.
    cancelPending();
}

void TFoF::DBGrid1CellClick()
{
    megsemGClick();
}

void TFoF::DBGrid1DblClick()
{
    duplaKatt = true;
    modositGClick();
}

void TFoF::mentGClick()
{
    // Alt+S saves without leaving the field that has the focus: the limits apply here as
    // leaving the field applies them, so nothing the register refuses is stored.
    kodE->correct();
    gyujtoE->correct();
    if (!arE->inRange()) {
        arE->setFocus(Qt::OtherFocusReason);
        throw common::Error(editor::CurrencyEdit::rangeErrorText());
    }
    editor::PluInput in;
    in.kodValue = kodE->value();
    in.kodText = kodE->text();
    in.nev = nevE->text();
    in.afaIndex = afaE->currentIndex();
    in.gyujtoValue = gyujtoE->value();
    in.ean = EANE->text();
    in.ar = arE->value();
    in.pdIndex = pdE->currentIndex();
    const editor::SaveResult r = editor::savePlu(PluT(), in, ujPlu, eredetiKod);
    if (r != editor::SaveResult::Saved) {
        if (editor::inErrorBox(r))
            ui::errorBox(editor::saveMessage(r), this);
        else
            ui::infoWindow(editor::saveMessage(r), this);
        focusAfterCommand(fieldNamedBy(int(r)));
        return;
    }
    ures();
    aktiv(false);
}

upload::RexonLoader& TFoF::loader()
{
    if (loader_)
        return *loader_;
    if (!ownLoader_)
        ownLoader_ = std::make_unique<upload::RexonLoader>();
    return *ownLoader_;
}

void TFoF::feltoltGClick()
{
    if (!gombokBe)
        return;
    gombok(false);
    uploading_ = true;
    // Every way out of the run, an error included, gives the commands and the close permission
    // back; an error then goes on to the top-level handler.
    struct Unlock {
        TFoF* w;
        ~Unlock()
        {
            w->uploading_ = false;
            w->gombok(true);
        }
    } unlock{this};

    helpPart_.clear();
    helpPart_ = editor::uploadTable(this, PluT(), loader(), documentFiles_,
                                    [this](const QString& part) { showHelp(part); });
}

// ---- barcode field --------------------------------------------------------------------------

void TFoF::EANEKeyPress(QChar& key)
{
    if (key != QChar(8) && !(key >= QLatin1Char('0') && key <= QLatin1Char('9')))
        key = QChar(0);
}

void TFoF::EANEExit()
{
    const QString t = EANE->text();
    if (t.isEmpty())
        return;
    if (t.size() < plu::kBarcodeDigits)
        EANE->setText(QString(plu::kBarcodeDigits - t.size(), QLatin1Char('0')) + t);
}

bool TFoF::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::ContextMenu && qobject_cast<QPushButton*>(watched)
        && !static_cast<QWidget*>(watched)->isEnabled()) {
        PMenu->popup(static_cast<QContextMenuEvent*>(e)->globalPos());
        return true;
    }
    if (watched == EANE) {
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            const QString text = k->text();
            const bool navigation = text.isEmpty() || k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab
                || k->key() == Qt::Key_Delete;
            if (!navigation) {
                QChar key = text.at(0);
                EANEKeyPress(key);
                if (key.isNull())
                    return true;
            }
        } else if (e->type() == QEvent::FocusOut) {
            const auto reason = static_cast<QFocusEvent*>(e)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                ui::guarded([this] { EANEExit(); });
        }
    }
    return QWidget::eventFilter(watched, e);
}

// ---- records ------------------------------------------------------------------------------

void TFoF::deleteRecord()
{
    // Refused while a record is being edited or uploaded: a save must find what Modify opened.
    if (!gombokBe)
        return;
    store::Table& t = PluT();
    if (!t.active() || t.recordCount() == 0)
        return;
    // A table that cannot be written is named before the question, not after it.
    const QFileInfo db(t.filePath());
    paradox::checkReplaceable(db.filePath());
    paradox::checkReplaceable(db.dir().filePath(db.completeBaseName() + QStringLiteral(".PX")));
    if (ui::confirmDelete(this))
        t.del();
}

void TFoF::cancelPending()
{
    store::Table& t = PluT();
    if (t.state() == store::Table::State::Insert || t.state() == store::Table::State::Edit)
        t.cancel();
}
