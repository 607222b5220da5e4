#pragma once
// The main window FoF: command buttons, the editor panel and the PLU grid, with the browse and
// edit states, saving and the proportional layout (FoU.cpp); the pop-up menu's commands
// (FoUMenu.cpp); the grid's sync with the table and sorting by a title click (FoUGrid.cpp). The
// upload itself is editor/UploadFlow.
#include "editor/CsvFileDialogs.h"
#include "editor/DocumentDialogs.h"
#include "editor/Layout.h"
#include "editor/PluFinder.h"

#include <QColor>
#include <QWidget>

#include <memory>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;

namespace store {
class Table;
} // namespace store
namespace upload {
class RexonLoader;
} // namespace upload
namespace editor {
class CurrencyEdit;
class FindBar;
class HelpWindow;
class LimitedEdit;
class PluGrid;
class PluGridModel;
class SpinEdit;
} // namespace editor

// Unit-level state shared by the window's handlers and the upload run. The window's
// constructor (program start) sets them all to zero or false.
extern bool ujPlu; // the edit state came from New PLU (true) or Modify (false)
extern bool duplaKatt; // a grid double click has just opened Modify
extern bool gombokBe; // command buttons enabled; also the close and sort permission
extern qint32 sorSzam; // record number of the modified record in PLU-number order
extern qint32 eredetiKod; // PLU number of the record when editing began; 0 for New PLU
extern QColor panelSzin; // the panel's browse-state colour, taken at activation
extern qint32 magKul; // layout margins, taken at creation
extern qint32 szelKul;
extern qint32 panelKul;

class TFoF : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDesignWidth = 640;
    static constexpr int kDesignHeight = 480;

    explicit TFoF(QWidget* parent = nullptr);
    ~TFoF() override;

    // Shows the window at its design outer size, centred, and makes it active so that the
    // activation runs even on a display without a window manager.
    void showCentred();

    // The transfer library loaded at start-up; it must outlive the window. Without one the
    // window loads the library itself at the first upload.
    void setLoader(upload::RexonLoader* loader) { loader_ = loader; }
    // From the start to the end of an upload run.
    bool uploading() const { return uploading_; }

    // Controls, in declaration order.
    QPushButton* KilepG;
    editor::PluGrid* DBGrid1;
    editor::PluGridModel* DataSource1;
    QFrame* Panel1;
    editor::SpinEdit* kodE;
    editor::LimitedEdit* nevE;
    editor::SpinEdit* gyujtoE;
    editor::CurrencyEdit* arE;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QPushButton* ujG;
    QPushButton* mentG;
    QPushButton* modositG;
    QPushButton* feltoltG;
    QPushButton* megsemG;
    QComboBox* pdE;
    QLabel* Label7;
    editor::LimitedEdit* EANE;
    QComboBox* afaE;
    QMenu* PMenu;
    QAction* beallitG;
    QAction* nevjegyG;
    // Commands beside the settings in the pop-up menu, with their shortcuts.
    QAction* keresG; // Find, Ctrl+F
    QAction* kovetkezoG; // next match, F3
    QAction* importG; // import from CSV, Ctrl+I
    QAction* exportG; // export to CSV, Ctrl+E
    QAction* sugoG; // help, F1
    QAction* naploG; // the upload log
    QAction* visszaG; // restoring a backup of the table
    QAction* cimkeG; // shelf labels as PDF, Ctrl+P
    QAction* arlistaG; // the price list as PDF, Ctrl+Shift+P
    QAction* tomegesG; // bulk change of the selected or filtered products, Ctrl+T
    editor::FindBar* keresSor;

    // Handlers.
    void FormCreate();
    void FormResize();
    void FormActivate();
    void FormCloseQuery(bool& canClose);
    void KilepGClick();
    void ujGClick();
    void modositGClick();
    void megsemGClick();
    void mentGClick();
    void feltoltGClick();
    void DBGrid1CellClick();
    void DBGrid1DblClick();
    void DBGrid1TitleClick(int position);
    void EANEKeyPress(QChar& key);
    void EANEExit();
    void beallitGClick();
    void nevjegyGClick();
    void keresGClick();
    void kovetkezoGClick();
    void importGClick();
    void exportGClick();
    void sugoGClick();
    // Opens the help at the part with this anchor (its start when empty).
    void showHelp(const QString& part);
    void naploGClick();
    void visszaGClick();
    void cimkeGClick();
    void arlistaGClick();
    void tomegesGClick();

    // Routines.
    void aktiv(bool edit);
    void gombok(bool enabled);
    void ures();
    void rendez(int position);

    // The title colour of the column standing at a grid position.
    QColor titleColourAt(int position) const;
    // The window's outer size (frame and caption included).
    QSize outerSize() const;
    bool activated() const { return activated_; }

    // The file dialogs of import and export (tests name the file without a dialog).
    void setCsvFileDialogs(editor::CsvFileDialogs d) { csvDialogs_ = std::move(d); }
    // The PDF file dialog and viewer of labels and the price list (tests: no dialog, no viewer).
    void setDocumentFiles(editor::DocumentFiles d) { documentFiles_ = std::move(d); }
    editor::HelpWindow* helpWindow() const { return sugo_; }
    // What the controls need at the non-maximized fonts, and the window frame as now known.
    editor::FitNeeds fitNeeds() const;
    // The width the barcode field needs for 13 digits in this font.
    int barcodeWidthFor(const QFont& font) const;
    // Sets the smallest window at which no control overlaps another or is clipped.
    void updateMinimumSize();

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void changeEvent(QEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    store::Table& PluT() const;
    void buildControls();
    void bindGrid();
    void syncGridToTable();
    void gridCurrentChanged(int row);
    void deleteRecord();
    void cancelPending();
    void setTitleColourAt(int position, const QColor& c);
    void applyFonts(int cellPt, int titlePt, int editorPt);
    void fixOuterSize();
    upload::RexonLoader& loader();
    // After New PLU, Modify, Save or Cancel: `editor` gets the focus when the edit state holds,
    // the grid when the browse state does.
    void focusAfterCommand(QWidget* editor);
    void findText(const QString& text);
    void showFound(int row);
    // A scanned barcode (grid or find line): to its product, or a word that none has it.
    void showScanned(const QString& code, bool fromFindBar);
    // The field a refused save names, where the keyboard goes after its message.
    QWidget* fieldNamedBy(int saveResult) const;
    void placeFindBar();

    upload::RexonLoader* loader_ = nullptr;
    std::unique_ptr<upload::RexonLoader> ownLoader_;
    bool uploading_ = false;
    bool activated_ = false;
    bool syncing_ = false;
    bool bound_ = false;
    bool outerFixed_ = false;
    editor::PluFinder finder_;
    bool finderStale_ = true;
    editor::CsvFileDialogs csvDialogs_ = editor::systemCsvFileDialogs();
    editor::DocumentFiles documentFiles_ = editor::systemDocumentFiles();
    editor::HelpWindow* sugo_ = nullptr;
    QString helpPart_; // the help's part for F1 in the browse state: a failed upload's code
};

extern TFoF* FoF;
