/*
 * Turns a choice of products into a PDF of labels or a price list and then shows the file. The
 * labels dialog fills its controls once in build; after that a change of source or department runs
 * chosen() to count the labels, and saving runs it again for the list to print. Both documents go
 * through the same steps: refuse an empty list, ask for a path, write, open. The position after
 * the last printed label is remembered per sheet and offered the next time that sheet is chosen.
 */
#include "editor/DocumentDialogs.h"

#include "common/Errors.h"
#include "documents/Documents.h"
#include "store/Table.h"
#include "ui/Activation.h"
#include "ui/CommandButton.h"
#include "ui/FormFont.h"
#include "ui/Messages.h"
#include "upload/LastChanges.h"
#include "upload/UploadPreview.h"

#include <QComboBox>
#include <QDate>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>

#include <map>

namespace editor {

namespace {

// The first free label of each sheet after a print in this run; the program keeps no settings.
std::map<QString, int>& nextFree()
{
    // Keyed by the template's name and handed out by reference: save() writes the entries that
    // sheetChanged() reads.
    static std::map<QString, int> positions;
    return positions;
}

QString chooseSaveDialog(QWidget* parent, const QString& title, const QString& suggested)
{
    QFileDialog d(parent, title, QDir::currentPath(),
                  QStringLiteral("PDF dokumentumok (*.pdf);;Minden fájl (*)"));
    d.setObjectName(QStringLiteral("pdfFajlDialog"));
    if (QGuiApplication::platformName() != QLatin1String("windows"))
        d.setOption(QFileDialog::DontUseNativeDialog);
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setFileMode(QFileDialog::AnyFile);
    // A name typed without an extension gets one: "cimkek" is saved as "cimkek.pdf".
    d.setDefaultSuffix(QStringLiteral("pdf"));
    d.selectFile(suggested);
    // Only Qt's own dialog gets its Cancel button relabelled here; the native one keeps its own
    // caption.
    if (d.testOption(QFileDialog::DontUseNativeDialog))
        d.setLabelText(QFileDialog::Reject, QStringLiteral("Mégsem"));
    if (ui::execModal(d) != QDialog::Accepted || d.selectedFiles().isEmpty())
        return {};
    return d.selectedFiles().constFirst();
}

// Writes through `write`, then shows the file; a failure is told, nothing thrown.
bool writeAndShow(const DocumentFiles& files, const QString& path, const std::function<void()>& write,
                  QWidget* parent)
{
    // The result tells whether the file was written, not whether it was shown: a missing viewer
    // brings a message but still counts as success. Exceptions other than common::Error pass
    // through to the caller.
    try {
        write();
    } catch (const common::Error& e) {
        ui::errorBox(QStringLiteral("A(z) %1 nem írható: %2").arg(QDir::toNativeSeparators(path), e.text()),
                     parent);
        return false;
    }
    if (!files.open(path))
        ui::infoWindow(QStringLiteral("A(z) %1 elkészült, de nincs program, amely megnyitná.")
                           .arg(QDir::toNativeSeparators(path)),
                       parent);
    return true;
}

} // namespace

DocumentFiles systemDocumentFiles()
{
    // The order follows the members of DocumentFiles: first chooseSave, then open.
    return {chooseSaveDialog,
            [](const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }};
}

// Keeps only a pointer to the table, so the table must outlive the dialog; the selection and the
// two file functions are held by value.
LabelsDialog::LabelsDialog(store::Table& table, std::set<uint32_t> selected, const DocumentFiles& files,
                           QWidget* parent)
    : QDialog(parent), table_(&table), selected_(std::move(selected)), files_(files)
{
    build(false);
}

// table_ stays null here. That holds only as long as build(true) offers Given alone, because the
// other sources that read the table dereference the pointer.
LabelsDialog::LabelsDialog(std::vector<documents::Item> given, const DocumentFiles& files, QWidget* parent)
    : QDialog(parent), given_(std::move(given)), files_(files)
{
    build(true);
}

void LabelsDialog::build(bool fixedList)
{
    setObjectName(QStringLiteral("cimkekDialog"));
    setWindowTitle(QStringLiteral("Címkék"));
    setFont(ui::windowFont());
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    source_ = new QComboBox(this);
    source_->setObjectName(QStringLiteral("termekek"));
    // Each entry carries its Source as item data, because positions shift: the second entry is
    // Selection when rows are selected and Department when none are. Read currentData(), not the
    // index.
    if (fixedList) {
        source_->addItem(QStringLiteral("a feltöltés új és módosított PLU-i"), int(Source::Given));
    } else {
        source_->addItem(QStringLiteral("minden termék"), int(Source::All));
        if (!selected_.empty())
            source_->addItem(QStringLiteral("a kijelölt sorok"), int(Source::Selection));
        source_->addItem(QStringLiteral("egy gyüjtő termékei"), int(Source::Department));
        source_->addItem(QStringLiteral("amit a következő feltöltés küld (új és módosított)"),
                         int(Source::Pending));
        source_->addItem(QStringLiteral("amit az utolsó sikeres feltöltés megváltoztatott"),
                         int(Source::LastUpload));
    }
    form->addRow(QStringLiteral("&Termékek:"), source_);

    department_ = new QSpinBox(this);
    department_->setObjectName(QStringLiteral("gyujto"));
    department_->setRange(1, 12);
    form->addRow(QStringLiteral("&Gyüjtő:"), department_);

    sheet_ = new QComboBox(this);
    sheet_->setObjectName(QStringLiteral("iv"));
    // The name stored with each entry is the key for findLabelTemplate and for the remembered
    // start position; the description is only shown.
    for (const documents::LabelTemplate& t : documents::labelTemplates())
        sheet_->addItem(t.description, t.name);
    form->addRow(QStringLiteral("Címke&ív:"), sheet_);

    start_ = new QSpinBox(this);
    start_->setObjectName(QStringLiteral("kezdoHely"));
    form->addRow(QStringLiteral("&Kezdő hely az íven:"), start_);

    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("darab"));
    layout->addWidget(count_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    saveButton_ = new QPushButton(QStringLiteral("&Mentés PDF-be…"), this);
    saveButton_->setObjectName(QStringLiteral("mentesG"));
    auto* cancel = new ui::CommandButton(QStringLiteral("Még&sem"), this); // M: the save button
    cancel->setObjectName(QStringLiteral("megsemG"));
    buttons->addWidget(saveButton_);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    saveButton_->setDefault(true);

    // Connected after the boxes are filled, since adding the first item already changes the
    // current index and the slots use controls that are created later. The two direct calls below
    // then set the first state.
    connect(source_, &QComboBox::currentIndexChanged, this, &LabelsDialog::sourceChanged);
    connect(department_, &QSpinBox::valueChanged, this, &LabelsDialog::sourceChanged);
    connect(sheet_, &QComboBox::currentIndexChanged, this, &LabelsDialog::sheetChanged);
    connect(saveButton_, &QPushButton::clicked, this, [this] { ui::guarded([this] { save(); }); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    sheetChanged();
    sourceChanged();
}

void LabelsDialog::sheetChanged()
{
    const documents::LabelTemplate* t = documents::findLabelTemplate(sheet_->currentData().toString());
    // The range comes before the value, because a spin box clamps to its current range: coming
    // from a sheet with one label, a remembered 5 would turn into 1.
    start_->setRange(1, t->perPage());
    const auto it = nextFree().find(t->name);
    start_->setValue(it == nextFree().end() ? 1 : it->second);
    // A sheet with a single label leaves no position to choose.
    start_->setEnabled(t->perPage() > 1);
}

void LabelsDialog::sourceChanged()
{
    const auto source = Source(source_->currentData().toInt());
    department_->setEnabled(source == Source::Department);
    QString why;
    // Takes the same path as save(), so the count shown and the button's state match what would be
    // printed.
    const std::vector<documents::Item> items = chosen(&why);
    count_->setText(items.empty() ? why : QStringLiteral("%1 címke").arg(items.size()));
    saveButton_->setEnabled(!items.empty());
}

// Given, Pending and LastUpload return their lists directly; the table sources go through the
// filter at the end, which All leaves at its defaults. The text in *why is preset and means
// something only when the returned list is empty.
std::vector<documents::Item> LabelsDialog::chosen(QString* why)
{
    *why = QString::fromUtf8(documents::kNothingToPrintText);
    documents::ItemFilter filter;
    std::vector<documents::Item> items;
    switch (Source(source_->currentData().toInt())) {
    case Source::Given: return given_;
    case Source::Selection:
        filter.plus = selected_;
        items = documents::itemsFromTable(*table_);
        break;
    case Source::Department:
        filter.department = department_->value();
        items = documents::itemsFromTable(*table_);
        break;
    case Source::All: items = documents::itemsFromTable(*table_); break;
    case Source::Pending: {
        std::optional<upload::UploadPreview> preview;
        try {
            preview = upload::previewTableUpload(*table_);
        } catch (const common::Error& e) {
            // A record the article file cannot hold: the upload would refuse it in these words.
            *why = e.text();
            return {};
        }
        // No preview and no exception is a case of its own, so it gets its own text instead of the
        // preset one.
        if (!preview) {
            *why = QStringLiteral("A táblában van olyan PLU, amelyet a feltöltés nem tud elküldeni.");
            return {};
        }
        return documents::itemsFromArticles(upload::sentRecords(*preview));
    }
    case Source::LastUpload: {
        const auto last = upload::readLastChanges();
        // Only a missing record is answered here. A record that exists but is empty falls through
        // to the preset "nothing to print" text.
        if (!last) {
            *why = QStringLiteral("Nincs adat az utolsó sikeres feltöltés változásairól.");
            return {};
        }
        return documents::itemsFromArticles(*last);
    }
    }
    return documents::filterItems(std::move(items), filter);
}

void LabelsDialog::save()
{
    QString why;
    // The list is not kept from sourceChanged(), so it is built anew; the empty case is checked
    // again because the button's state dates from the last change.
    const std::vector<documents::Item> items = chosen(&why);
    if (items.empty()) {
        ui::infoWindow(why, this);
        return;
    }
    const QString path =
        files_.chooseSave(this, QStringLiteral("Címkék mentése PDF-be"), QStringLiteral("cimkek.pdf"));
    // A cancelled file dialog leaves this dialog open with its choices, as does a failed write
    // below.
    if (path.isEmpty())
        return;
    const documents::LabelTemplate& sheet = *documents::findLabelTemplate(sheet_->currentData().toString());
    documents::LabelsOutcome o;
    // The outcome is filled through the captured reference, so o holds real numbers only when the
    // write succeeded.
    const bool ok = writeAndShow(
        files_, path, [&] { o = documents::writeLabelsPdf(path, items, sheet, start_->value()); }, this);
    if (!ok)
        return;
    // Stored only after a successful write, so a failed attempt does not move the start position
    // on.
    nextFree()[sheet.name] = o.nextPosition;
    // The PDF is already written and opened by now; this only reports the labels that carry no
    // barcode.
    if (o.withoutBarcode > 0)
        ui::infoWindow(QStringLiteral("%1 termék vonalkódja nem érvényes EAN-13, a címkéjén nincs vonalkód.")
                           .arg(o.withoutBarcode),
                       this);
    accept();
}

void printPriceList(store::Table& table, const DocumentFiles& files, QWidget* parent)
{
    const std::vector<documents::Item> items = documents::itemsFromTable(table);
    if (items.empty()) {
        ui::infoWindow(QString::fromUtf8(documents::kNothingToPrintText), parent);
        return;
    }
    const QString path =
        files.chooseSave(parent, QStringLiteral("Árlista mentése PDF-be"), QStringLiteral("arlista.pdf"));
    if (path.isEmpty())
        return;
    // The result is not needed: writeAndShow has told the user of a failure, and nothing follows.
    // The date is taken when writing, after the file dialog has closed.
    writeAndShow(
        files, path, [&] { documents::writePriceListPdf(path, items, QDate::currentDate()); }, parent);
}

} // namespace editor
