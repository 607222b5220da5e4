// The main window's pop-up menu commands: settings, about, find, CSV import and export, help,
// the upload log and restoring a backup.
#include "editor/FoU.h"

#include "common/BuildInfo.h"
#include "common/Errors.h"
#include "editor/BulkChangeDialog.h"
#include "editor/CsvCommands.h"
#include "editor/FindBar.h"
#include "editor/HelpGuide.h"
#include "editor/HelpWindow.h"
#include "editor/PluGrid.h"
#include "editor/RestoreWindow.h"
#include "editor/UploadLogWindow.h"
#include "settings/beallitU.h"
#include "store/Table.h"
#include "ui/Activation.h"
#include "ui/Messages.h"
#include "upload/RexonLoader.h"

#include <QContextMenuEvent>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMenu>

void TFoF::beallitGClick()
{
    // Made when first asked for: building it holds up nothing but the first paint.
    if (!beallitF) {
        beallitF = new TbeallitF(this);
        connect(beallitF, &QObject::destroyed, [] { beallitF = nullptr; });
    }
    ui::execModal(*beallitF);
}

// The version, where the data lies and which transfer library an upload would use.
void TFoF::nevjegyGClick()
{
    QString library;
    try {
        loader().load();
        const QFileInfo file(loader().fileName());
        library = QDir::toNativeSeparators(file.exists() ? file.canonicalFilePath() : loader().fileName());
    } catch (const common::Error& e) {
        library = e.text();
    }
    ui::infoWindow(
        QStringLiteral("PLU feltöltő %1\n\nAdatmappa: %2\nÁtviteli könyvtár: %3")
            .arg(QLatin1String(common::kVersion), QDir::toNativeSeparators(QDir::currentPath()), library),
        this);
}

void TFoF::keresGClick()
{
    if (!gombokBe)
        return;
    keresSor->open();
    if (!keresSor->text().isEmpty())
        findText(keresSor->text());
}

void TFoF::kovetkezoGClick()
{
    if (!gombokBe)
        return;
    if (!keresSor->isVisible())
        keresSor->open();
    const QString text = keresSor->text();
    if (text.isEmpty())
        return;
    if (finderStale_) {
        finder_.readTable(PluT());
        finderStale_ = false;
    }
    showFound(finder_.find(text, PluT().currentRow() + 1));
}

void TFoF::findText(const QString& text)
{
    if (!gombokBe)
        return;
    if (text.isEmpty()) {
        keresSor->setFound(true);
        return;
    }
    if (finderStale_) {
        finder_.readTable(PluT());
        finderStale_ = false;
    }
    showFound(finder_.find(text, 0));
}

void TFoF::showFound(int row)
{
    keresSor->setFound(row >= 0);
    store::Table& t = PluT();
    // Only the cursor moves; a pending record would be posted by a move, so none is made then.
    if (row >= 0 && t.state() == store::Table::State::Browse)
        t.setCurrentRow(row);
}

void TFoF::showScanned(const QString& code, bool fromFindBar)
{
    if (!gombokBe)
        return;
    if (finderStale_) {
        finder_.readTable(PluT());
        finderStale_ = false;
    }
    const int row = finder_.findBarcode(code);
    showFound(row);
    if (row < 0 && !fromFindBar)
        ui::infoWindow(QStringLiteral("Nincs PLU ezzel a vonalkóddal: %1").arg(code), this);
}

void TFoF::importGClick()
{
    if (!gombokBe)
        return;
    editor::importCsv(this, PluT(), csvDialogs_);
}

void TFoF::exportGClick()
{
    if (!gombokBe)
        return;
    editor::exportCsv(this, PluT(), csvDialogs_);
}

void TFoF::sugoGClick()
{
    // The part that fits: the editor's fields while editing, the failed upload's code after one.
    showHelp(gombokBe ? helpPart_ : editor::helpIdEditing());
}

void TFoF::showHelp(const QString& part)
{
    if (!sugo_)
        sugo_ = new editor::HelpWindow(this);
    sugo_->showPart(part);
    sugo_->show();
    sugo_->raise();
    sugo_->activateWindow();
}

void TFoF::contextMenuEvent(QContextMenuEvent* e)
{
    PMenu->popup(e->globalPos());
}

void TFoF::naploGClick()
{
    if (!gombokBe)
        return;
    editor::UploadLogWindow log(QStringLiteral("."), this);
    ui::execModal(log);
}

void TFoF::visszaGClick()
{
    if (!gombokBe)
        return;
    editor::RestoreWindow restore(PluT().filePath(), this);
    if (ui::execModal(restore) != QDialog::Accepted)
        return;
    // The table on disk was replaced: show it.
    try {
        PluT().refresh();
    } catch (const common::DatabaseError&) {
        PluT().close();
        PluT().open();
    }
    ui::infoWindow(QStringLiteral("A mentés visszaállítva."), this);
}

void TFoF::tomegesGClick()
{
    if (!gombokBe)
        return;
    std::vector<qint32> selected;
    const int plu = PluT().fieldByName(QStringLiteral("PluSz")).index();
    for (const QModelIndex& i : DBGrid1->selectionModel()->selectedRows()) {
        if (const auto* v = std::get_if<qint32>(&PluT().value(i.row(), plu)))
            selected.push_back(*v);
    }
    editor::runBulkChange(this, PluT(), selected);
}
