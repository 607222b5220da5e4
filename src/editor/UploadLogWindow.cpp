/*
 * Builds the whole window in the constructor from one reading of the log in the given folder, and
 * does not read it again while open. Rows appear in the order the reader returns them, and failed
 * uploads are written in red.
 */
#include "editor/UploadLogWindow.h"

#include "ui/CommandButton.h"
#include "ui/FormFont.h"

#include "upload/UploadLog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace editor {

UploadLogWindow::UploadLogWindow(const QString& dir, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("feltoltesiNaplo"));
    setWindowTitle(QStringLiteral("Feltöltési napló"));
    setFont(ui::windowFont());
    auto* layout = new QVBoxLayout(this);
    const std::vector<QStringList> rows = upload::readUploadLog(dir);
    const QStringList titles = {QStringLiteral("Idő"),      QStringLiteral("Port"),
                                QStringLiteral("Sebesség"), QStringLiteral("Változások"),
                                QStringLiteral("Eredmény"), QStringLiteral("Jelentés első sora")};
    // The notice is added above the table, not in place of it: the table is still created, with no
    // rows, so list() has a widget to return.
    if (rows.empty()) {
        auto* none = new QLabel(QStringLiteral("Még nem volt feltöltés (a %1 fájl üres vagy hiányzik).")
                                    .arg(QString::fromLatin1(upload::kUploadLogName)),
                                this);
        none->setObjectName(QStringLiteral("nincsBejegyzes"));
        layout->addWidget(none);
    }
    list_ = new QTableWidget(int(rows.size()), int(titles.size()), this);
    list_->setObjectName(QStringLiteral("naplo"));
    list_->setHorizontalHeaderLabels(titles);
    list_->verticalHeader()->hide();
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setWordWrap(false);
    for (int r = 0; r < int(rows.size()); ++r) {
        // Field 4 is the result column. Only its beginning is compared, so text after "sikertelen"
        // does not matter. A row with fewer fields yields an empty text here and counts as not
        // failed.
        const bool failed = rows[size_t(r)].value(4).startsWith(QStringLiteral("sikertelen"));
        for (int c = 0; c < titles.size(); ++c) {
            // value() gives an empty text for a missing field, so a short log line leaves blank
            // cells instead of reading past its end.
            auto* item = new QTableWidgetItem(rows[size_t(r)].value(c));
            item->setToolTip(item->text());
            if (failed)
                item->setForeground(QColor(160, 0, 0));
            list_->setItem(r, c, item);
        }
    }
    // The order counts: columns are fitted to their contents, then capped, and at last the final
    // one is stretched. A column of 600 pixels becomes 280, one of 90 stays, and the last may grow
    // past the cap to fill the window.
    list_->resizeColumnsToContents();
    // A long error text would push the other columns out of sight; it is whole in the tooltip.
    for (int c = 0; c < list_->columnCount(); ++c)
        list_->setColumnWidth(c, std::min(list_->columnWidth(c), 280));
    list_->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(list_, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* close = new ui::CommandButton(QStringLiteral("&Bezárás"), this);
    close->setObjectName(QStringLiteral("bezarasG"));
    // Enter closes the window.
    close->setDefault(true);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    resize(820, 360);
}

} // namespace editor
