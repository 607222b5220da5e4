/*
 * Lays out a preview that was worked out beforehand and leaves the decision to the user: any
 * warning first, then the basis of the comparison, the totals and one row per change. It uploads
 * nothing itself; the caller goes on only when the dialog ends as accepted. The preview is read in
 * the constructor and not kept. The labels button stays hidden unless the caller supplies its
 * action through offerLabels before showing the dialog.
 */
#include "editor/UploadPreviewDialog.h"

#include "ui/FormFont.h"
#include "ui/Messages.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace editor {

namespace {

// Row backgrounds: the first for deleted records, the second for other changes that carry a flag.
const QColor kDeleted(255, 205, 205);
const QColor kJump(255, 230, 160);

} // namespace

UploadPreviewDialog::UploadPreviewDialog(const upload::UploadPreview& preview, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("feltoltesElonezet"));
    setWindowTitle(QStringLiteral("Feltöltés előnézete"));
    setFont(ui::windowFont());
    auto* layout = new QVBoxLayout(this);

    if (preview.changedMeanwhile) {
        auto* meanwhile = new QLabel(QString::fromUtf8(upload::kChangedMeanwhileText), this);
        meanwhile->setObjectName(QStringLiteral("kozbenModositva"));
        meanwhile->setWordWrap(true);
        meanwhile->setStyleSheet(QStringLiteral("color: #a00000; font-weight: bold;"));
        layout->addWidget(meanwhile);
    }

    auto* basis = new QLabel(upload::basisText(preview.basis), this);
    basis->setObjectName(QStringLiteral("alap"));
    basis->setWordWrap(true);
    // Here the comparison rests on the last article file, which stands in for a missing copy of
    // the last upload, so the basis is made to stand out.
    if (preview.basis == upload::Basis::LastArticleFile)
        basis->setStyleSheet(QStringLiteral("color: #a00000; font-weight: bold;"));
    layout->addWidget(basis);

    auto* summary = new QLabel(upload::summaryText(preview), this);
    summary->setObjectName(QStringLiteral("osszesites"));
    summary->setWordWrap(true);
    layout->addWidget(summary);

    list_ = new QTableWidget(int(preview.changes.size()), 3, this);
    list_->setObjectName(QStringLiteral("valtozasok"));
    list_->setHorizontalHeaderLabels(
        {QStringLiteral("Változás"), QStringLiteral("PLU"), QStringLiteral("Részletek")});
    list_->verticalHeader()->hide();
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setWordWrap(false);
    int row = 0;
    for (const upload::PluChange& c : preview.changes) {
        const bool removed = c.kind == upload::PluChange::Kind::Removed;
        // Whatever is neither added nor removed is shown as modified.
        QString kind = c.kind == upload::PluChange::Kind::Added ? QStringLiteral("új")
            : removed                                           ? QStringLiteral("törölt")
                                                                : QStringLiteral("módosított");
        const QString flag = upload::flagText(c);
        // The flag joins the kind in the first column, as in "módosított, " followed by the flag's
        // text.
        if (!flag.isEmpty())
            kind += QStringLiteral(", ") + flag;
        const QString cells[3] = {kind, QString::number(c.plu), upload::changeText(c)};
        for (int col = 0; col < 3; ++col) {
            auto* item = new QTableWidgetItem(cells[col]);
            if (col == 1)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // Deletion wins over a flag: a removed record with a flag gets the deletion colour. An
            // added or modified one without a flag keeps the normal look.
            if (removed || !flag.isEmpty())
                item->setBackground(removed ? kDeleted : kJump);
            if (removed || !flag.isEmpty()) {
                QFont f = item->font();
                f.setBold(true);
                item->setFont(f);
            }
            list_->setItem(row, col, item);
        }
        ++row;
    }
    list_->resizeColumnsToContents();
    list_->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(list_, 1);

    auto* buttons = new QHBoxLayout;
    labelsButton_ = new QPushButton(QStringLiteral("&Címkék…"), this);
    labelsButton_->setObjectName(QStringLiteral("cimkeG"));
    // Buttons in a dialog are auto-default unless told otherwise, so with the focus on it this one
    // would take Enter for itself. Switched off, Enter stays with the default button chosen below.
    labelsButton_->setAutoDefault(false);
    labelsButton_->hide();
    buttons->addWidget(labelsButton_);
    buttons->addStretch(1);
    uploadButton_ = new QPushButton(QStringLiteral("&Feltöltés"), this);
    uploadButton_->setObjectName(QStringLiteral("feltoltesG"));
    cancelButton_ = new QPushButton(QStringLiteral("&Mégsem"), this);
    cancelButton_->setObjectName(QStringLiteral("megsemG"));
    buttons->addWidget(uploadButton_);
    buttons->addWidget(cancelButton_);
    layout->addLayout(buttons);
    // Only these two buttons end the dialog; the labels button leaves it open, so labels can be
    // made before deciding.
    connect(uploadButton_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
    // Deletions call for a look first: then Enter does not start the upload.
    (preview.removed > 0 ? cancelButton_ : uploadButton_)->setDefault(true);
    (preview.removed > 0 ? cancelButton_ : uploadButton_)->setFocus();
    resize(760, 460);
}

void UploadPreviewDialog::offerLabels(std::function<void()> labels)
{
    // The action is kept with the connection, so whatever it refers to must last as long as the
    // dialog can be clicked. Call this once per dialog: each call adds a connection, and after two
    // calls one click would run both actions.
    connect(labelsButton_, &QPushButton::clicked, this,
            [labels = std::move(labels)] { ui::guarded(labels); });
    labelsButton_->show();
}

} // namespace editor
