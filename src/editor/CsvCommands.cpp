#include "editor/CsvCommands.h"

#include "csv/TableCsv.h"
#include "editor/BadRowsWindow.h"
#include "editor/CsvFileDialogs.h"
#include "store/Table.h"
#include "ui/Messages.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace editor {

namespace {

enum class ImportMode { Cancel, Merge, Replace };

ImportMode askImportMode(QWidget* parent, const QString& fileName, int recordCount)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Ellenőrző kérdés"),
                    QStringLiteral("Hogyan töltsem be a(z) „%1” fájl PLU-it?\n\n"
                                   "Hozzáadás: a fájl új PLU-i bekerülnek a táblába, a meglévők "
                                   "adatai a fájl szerint módosulnak, a többi PLU megmarad.\n\n"
                                   "Csere: a tábla pontosan a fájl PLU-it tartalmazza majd; ami "
                                   "nincs a fájlban, törlődik.")
                        .arg(fileName),
                    QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("importModKerdes"));
    box.setTextFormat(Qt::PlainText);
    QPushButton* merge = box.addButton(QStringLiteral("Hozzáadás"), QMessageBox::AcceptRole);
    QPushButton* replace = box.addButton(QStringLiteral("Csere…"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Mégsem"), QMessageBox::RejectRole);
    box.setDefaultButton(merge);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == merge)
        return ImportMode::Merge;
    if (box.clickedButton() != replace)
        return ImportMode::Cancel;

    // Replacing can remove most of a shop's list: a second question, answered "Mégsem" by default.
    QMessageBox sure(QMessageBox::Warning, QStringLiteral("Ellenőrző kérdés"),
                     QStringLiteral("Biztosan lecseréli a teljes PLU táblát a(z) „%1” fájl "
                                    "tartalmára?\n\nA tábla mostani %2 PLU-ja közül minden, ami "
                                    "nincs a fájlban, véglegesen törlődik.")
                         .arg(fileName)
                         .arg(recordCount),
                     QMessageBox::NoButton, parent);
    sure.setObjectName(QStringLiteral("csereKerdes"));
    sure.setTextFormat(Qt::PlainText);
    QPushButton* yes = sure.addButton(QStringLiteral("Csere"), QMessageBox::DestructiveRole);
    QPushButton* no = sure.addButton(QStringLiteral("Mégsem"), QMessageBox::RejectRole);
    sure.setDefaultButton(no);
    sure.setEscapeButton(no);
    sure.exec();
    return sure.clickedButton() == yes ? ImportMode::Replace : ImportMode::Cancel;
}

} // namespace

void importCsv(QWidget* parent, store::Table& table, const CsvFileDialogs& dialogs)
{
    const QString path = dialogs.chooseImport ? dialogs.chooseImport(parent) : QString();
    if (path.isEmpty())
        return;
    const ImportMode mode = askImportMode(parent, QFileInfo(path).fileName(), table.recordCount());
    if (mode == ImportMode::Cancel)
        return;
    // Table and file-system errors of the write go on to the top-level handler.
    const plucsv::ImportOutcome r = plucsv::importCsvFile(table, path, mode == ImportMode::Replace);
    if (r.ok) {
        ui::infoWindow(r.message, parent);
    } else if (!r.details.isEmpty()) {
        BadRowsWindow w(r.message, r.details.trimmed(), parent);
        w.exec();
    } else {
        ui::errorBox(r.message, parent);
    }
}

void exportCsv(QWidget* parent, store::Table& table, const CsvFileDialogs& dialogs)
{
    const QString path = dialogs.chooseExport ? dialogs.chooseExport(parent) : QString();
    if (path.isEmpty())
        return;
    const plucsv::ExportOutcome r = plucsv::exportCsvFile(table, path);
    if (r.ok)
        ui::infoWindow(r.message, parent);
    else
        ui::errorBox(r.message, parent);
}

} // namespace editor
