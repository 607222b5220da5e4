#include "editor/CsvFileDialogs.h"
#include "ui/Activation.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QIdentityProxyModel>
#include <QLocale>

namespace editor {

namespace {

const QString kExportFilters = QStringLiteral("CSV fájlok (*.csv *.txt);;Minden fájl (*)");
// Import reads spreadsheets too (by their content; the filter only narrows the list).
const QString kImportFilters =
    QStringLiteral("PLU listák (*.csv *.txt *.xlsx *.ods);;CSV fájlok (*.csv *.txt);;"
                   "Excel-munkafüzetek (*.xlsx);;OpenDocument-táblázatok (*.ods);;Minden fájl (*)");

// Qt's file model writes sizes and dates in the system locale, which is English ("38 bytes")
// on a machine without a locale of its own, whatever translation is loaded. This view of it
// writes them in Hungarian.
class HungarianFileModel : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (role == Qt::DisplayRole && files && (index.column() == 1 || index.column() == 3)) {
            const QModelIndex source = mapToSource(index);
            const QLocale hu = hungarianLocale();
            if (index.column() == 1 && !files->isDir(source))
                return hu.formattedDataSize(files->size(source));
            if (index.column() == 3)
                return hu.toString(files->lastModified(source), QLocale::ShortFormat);
        }
        return QIdentityProxyModel::data(index, role);
    }

    static QLocale hungarianLocale()
    {
        const QLocale user;
        return user.language() == QLocale::Hungarian ? user : QLocale(QLocale::Hungarian, QLocale::Hungary);
    }
};

QString runDialog(QWidget* parent, bool save)
{
    QFileDialog d(parent,
                  save ? QStringLiteral("PLU-k exportálása CSV fájlba")
                       : QStringLiteral("PLU-k importálása CSV vagy táblázatfájlból"),
                  QDir::currentPath(), save ? kExportFilters : kImportFilters);
    d.setObjectName(save ? QStringLiteral("exportFajlDialog") : QStringLiteral("importFajlDialog"));
    // Windows has a dialog of its own, in the user's language; elsewhere Qt's dialog, whose
    // words come from Qt's Hungarian translation and whose sizes and dates from the model above.
    if (QGuiApplication::platformName() != QLatin1String("windows")) {
        d.setOption(QFileDialog::DontUseNativeDialog);
        d.setProxyModel(new HungarianFileModel(&d));
    }
    d.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    d.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (save) {
        d.setDefaultSuffix(QStringLiteral("csv"));
        d.selectFile(QStringLiteral("plu-lista.csv"));
    }
    // Qt's translation says "Mégse"; every other window of the program says "Mégsem". Set
    // last: the modes above set the buttons' texts again.
    if (d.testOption(QFileDialog::DontUseNativeDialog))
        d.setLabelText(QFileDialog::Reject, QStringLiteral("Mégsem"));
    if (ui::execModal(d) != QDialog::Accepted || d.selectedFiles().isEmpty())
        return {};
    return d.selectedFiles().constFirst();
}

} // namespace

CsvFileDialogs systemCsvFileDialogs()
{
    return {[](QWidget* p) { return runDialog(p, false); }, [](QWidget* p) { return runDialog(p, true); }};
}

} // namespace editor
