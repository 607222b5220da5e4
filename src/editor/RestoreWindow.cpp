/*
 * Shows the backups found when the window opens and keeps each one's path hidden in its row. The
 * button and a double click both lead to restoreSelected, which takes the path from the current
 * row, looks it up in a freshly read list, asks the user and only then restores. The window closes
 * as accepted only after the restore has returned.
 */
#include "editor/RestoreWindow.h"

#include "ui/Activation.h"
#include "ui/CommandButton.h"
#include "ui/FormFont.h"

#include "store/Backups.h"
#include "ui/Messages.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace editor {

namespace {

// The list and the question both use this text, so the user can match the one against the other.
QString timeText(const store::BackupInfo& b)
{
    return b.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString countText(const store::BackupInfo& b)
{
    // A negative count marks a copy shown as damaged: -1 gives "sérült", while 0 is an ordinary
    // count and gives "0".
    return b.recordCount < 0 ? QStringLiteral("sérült") : QString::number(b.recordCount);
}

} // namespace

RestoreWindow::RestoreWindow(const QString& dbPath, QWidget* parent) : QDialog(parent), dbPath_(dbPath)
{
    setObjectName(QStringLiteral("visszaallitas"));
    setWindowTitle(QStringLiteral("Visszaállítás mentésből"));
    setFont(ui::windowFont());
    auto* layout = new QVBoxLayout(this);
    // This one reading decides the hint, the rows and whether the button is enabled. It is not
    // kept; restoreSelected reads the list anew.
    const std::vector<store::BackupInfo> backups = store::listBackups(dbPath);
    auto* hint =
        new QLabel(backups.empty() ? QStringLiteral("Még nincs mentés. A program minden importálás, tömeges "
                                                    "módosítás és feltöltés előtt menti a PLU táblát.")
                                   : QStringLiteral("A PLU tábla mentései, a legújabb elöl. A visszaállítás "
                                                    "előtt a mostani tábla is mentésre kerül."),
                   this);
    hint->setWordWrap(true);
    layout->addWidget(hint);

    list_ = new QTableWidget(int(backups.size()), 3, this);
    list_->setObjectName(QStringLiteral("mentesek"));
    list_->setHorizontalHeaderLabels(
        {QStringLiteral("Idő"), QStringLiteral("PLU-k"), QStringLiteral("Mikor készült")});
    list_->verticalHeader()->hide();
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    for (int r = 0; r < int(backups.size()); ++r) {
        const store::BackupInfo& b = backups[size_t(r)];
        const QString cells[3] = {timeText(b), countText(b), store::reasonText(b.reason)};
        for (int c = 0; c < 3; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // The path identifies the row. restoreSelected reads it from column 0, so it must stay
            // on that column's item if the columns are rearranged.
            if (c == 0)
                item->setData(Qt::UserRole, b.path);
            if (c == 1)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            list_->setItem(r, c, item);
        }
    }
    list_->resizeColumnsToContents();
    list_->horizontalHeader()->setStretchLastSection(true);
    // With the first row current, the button has something to act on at once. With no backups the
    // current row stays -1.
    if (!backups.empty())
        list_->setCurrentCell(0, 0);
    layout->addWidget(list_, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    restoreButton_ = new QPushButton(QStringLiteral("&Visszaállítás…"), this);
    restoreButton_->setObjectName(QStringLiteral("visszaallitasG"));
    restoreButton_->setEnabled(!backups.empty());
    auto* close = new ui::CommandButton(QStringLiteral("&Bezárás"), this);
    close->setObjectName(QStringLiteral("bezarasG"));
    buttons->addWidget(restoreButton_);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(restoreButton_, &QPushButton::clicked, this,
            [this] { ui::guarded([this] { restoreSelected(); }); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(list_, &QTableWidget::cellDoubleClicked, this,
            [this] { ui::guarded([this] { restoreSelected(); }); });
    list_->setFocus();
    resize(520, 380);
}

void RestoreWindow::restoreSelected()
{
    const int row = list_->currentRow();
    if (row < 0)
        return;
    // The list is read again: the chosen copy must still be the one shown.
    const QString path = list_->item(row, 0)->data(Qt::UserRole).toString();
    const std::vector<store::BackupInfo> backups = store::listBackups(dbPath_);
    // The match is by path, not by row number: a backup made since the window opened could move
    // the copy shown in row 0 to row 1 of the new list.
    const auto it = std::find_if(backups.begin(), backups.end(),
                                 [&](const store::BackupInfo& b) { return b.path == path; });
    if (it == backups.end()) {
        ui::errorBox(QStringLiteral("Ez a mentés közben megszűnt."), this);
        return;
    }
    // The question describes the entry just read, not the cells on screen. The three texts go in
    // through one arg call, so a percent sign inside one of them is not taken for a placeholder.
    QMessageBox sure(QMessageBox::Question, QStringLiteral("Ellenőrző kérdés"),
                     QStringLiteral("Visszaállítja a(z) %1 mentést (%2 PLU, %3)?\n"
                                    "A mostani PLU tábla helyébe lép; a mostani tábla előbb mentésre kerül.")
                         .arg(timeText(*it), countText(*it), store::reasonText(it->reason)),
                     QMessageBox::NoButton, this);
    sure.setObjectName(QStringLiteral("visszaallitasKerdes"));
    // Plain text keeps the inserted texts from being read as markup.
    sure.setTextFormat(Qt::PlainText);
    QPushButton* yes =
        ui::addCommandButton(sure, QStringLiteral("&Visszaállítás"), QMessageBox::DestructiveRole);
    QPushButton* no = ui::addCommandButton(sure, QStringLiteral("&Mégsem"), QMessageBox::RejectRole);
    // Enter and Escape both mean no, so replacing the table takes a deliberate choice.
    sure.setDefaultButton(no);
    sure.setEscapeButton(no);
    ui::execModal(sure);
    // Anything but the yes button, closing the box included, leaves the table as it is.
    if (sure.clickedButton() != yes)
        return;
    // The entry belongs to the local list, which therefore has to live until this call is done. If
    // the restore throws, accept() is skipped and the caller is not told that the table was
    // replaced.
    store::restoreBackup(dbPath_, *it);
    accept();
}

} // namespace editor
