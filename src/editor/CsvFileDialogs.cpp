#include "editor/CsvFileDialogs.h"

#include <QDir>
#include <QFileDialog>

namespace editor {

namespace {

const QString kFilters = QStringLiteral("CSV fájlok (*.csv *.txt);;Minden fájl (*)");

QString runDialog(QWidget* parent, bool save)
{
    QFileDialog d(parent, save ? QStringLiteral("PLU-k exportálása CSV fájlba")
                               : QStringLiteral("PLU-k importálása CSV fájlból"),
                  QDir::currentPath(), kFilters);
    d.setObjectName(save ? QStringLiteral("exportFajlDialog") : QStringLiteral("importFajlDialog"));
    d.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    d.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (save) {
        d.setDefaultSuffix(QStringLiteral("csv"));
        d.selectFile(QStringLiteral("plu-lista.csv"));
    }
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty())
        return {};
    return d.selectedFiles().constFirst();
}

} // namespace

CsvFileDialogs systemCsvFileDialogs()
{
    return {[](QWidget* p) { return runDialog(p, false); }, [](QWidget* p) { return runDialog(p, true); }};
}

} // namespace editor
