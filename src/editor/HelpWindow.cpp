/*
 * Shows one part of the guide at a time, chosen from the tree, by a link, by the search line or by
 * a caller; all of these end in showPart(), which sets the text, the mark and the tree's current
 * item together. The tree items are kept in a list parallel to the guide's sections, so one index
 * serves both. Typing filters the tree and changes the shown part only when that part no longer
 * matches.
 */
#include "editor/HelpWindow.h"

#include "editor/HelpGuide.h"
#include "ui/Activation.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace editor {

HelpWindow::HelpWindow(QWidget* parent) : QDialog(parent), guide_(HelpGuide::builtIn())
{
    setObjectName(QStringLiteral("sugoF"));
    setWindowTitle(QStringLiteral("Súgó"));
    // Closed, it hands the keyboard back to the window it was opened over.
    if (parent)
        ui::returnActivationOnClose(this, parent);
    auto* lay = new QVBoxLayout(this);
    folder_ =
        new QLabel(QStringLiteral("Munkamappa: %1").arg(QDir::toNativeSeparators(QDir::currentPath())), this);
    folder_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lay->addWidget(folder_);

    auto* split = new QSplitter(this);
    auto* left = new QWidget(split);
    auto* leftLay = new QVBoxLayout(left);
    leftLay->setContentsMargins(0, 0, 0, 0);
    search_ = new QLineEdit(left);
    search_->setObjectName(QStringLiteral("sugoKereses"));
    search_->setPlaceholderText(QStringLiteral("Keresés a súgóban"));
    search_->setClearButtonEnabled(true);
    leftLay->addWidget(search_);
    parts_ = new QTreeWidget(left);
    parts_->setObjectName(QStringLiteral("sugoFejezetek"));
    parts_->setHeaderHidden(true);
    leftLay->addWidget(parts_, 1);

    // The guide's own title is the window's; its parts become the tree.
    QList<QTreeWidgetItem*> open; // the latest item of each level
    // The size of the open list is the depth reached so far. A level 2 heading empties it and
    // becomes a top item; a level 3 heading leaves one entry, its chapter, as the parent. A level
    // 4 straight after a level 2 hangs under that level 2.
    for (const HelpSection& s : guide_.sections()) {
        QTreeWidgetItem* item = nullptr;
        while (!open.isEmpty() && open.size() >= s.level - 1)
            open.removeLast();
        if (s.level <= 1) {
            item = nullptr;
        } else if (open.isEmpty()) {
            item = new QTreeWidgetItem(parts_, {s.title});
        } else {
            item = new QTreeWidgetItem(open.last(), {s.title});
        }
        // The null for a level 1 heading is stored too, otherwise later items would no longer line
        // up with the section indexes.
        items_.append(item);
        if (item) {
            item->setData(0, Qt::UserRole, s.id);
            open.append(item);
        }
    }
    parts_->expandAll();

    text_ = new QTextBrowser(split);
    text_->setObjectName(QStringLiteral("sugoSzoveg"));
    // Keeps the browser from loading a clicked link itself; followLink() decides where it goes.
    text_->setOpenLinks(false);
    split->addWidget(left);
    split->addWidget(text_);
    split->setStretchFactor(1, 1);
    split->setSizes({270, 530});
    lay->addWidget(split, 1);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("Rendben"), QDialogButtonBox::AcceptRole);
    ok->setDefault(false);
    ok->setAutoDefault(false);
    lay->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(parts_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item)
            showPart(item->data(0, Qt::UserRole).toString());
    });
    connect(search_, &QLineEdit::textChanged, this, &HelpWindow::filter);
    connect(search_, &QLineEdit::returnPressed, this, [this] {
        // Enter steps to the next match after the cursor and, past the last one, starts again from
        // the top.
        if (!search_->text().isEmpty() && !text_->find(search_->text())) {
            text_->moveCursor(QTextCursor::Start);
            text_->find(search_->text());
        }
    });
    connect(text_, &QTextBrowser::anchorClicked, this, &HelpWindow::followLink);
    resize(820, 560);
    // An empty id falls back to the first section. The text view and the items must exist by now,
    // as showPart() uses both.
    showPart(QString());
    // Typing goes straight into the search line.
    search_->setFocus(Qt::OtherFocusReason);
}

void HelpWindow::showPart(const QString& id)
{
    int index = guide_.indexOf(id);
    if (index < 0)
        index = 0;
    // value() gives a default section when the guide has none, so an empty guide shows empty text.
    const HelpSection& s = guide_.sections().value(index);
    current_ = s.id;
    // A chapter shows its subsections too; the guide's start shows its opening only.
    text_->setMarkdown(guide_.text(index, s.level > 1));
    // Setting new text drops the old selection, so the search words are marked again.
    markFirst(search_->text());
    if (QTreeWidgetItem* item = items_.value(index)) {
        // Without the blocker, selecting the item would signal a change and run showPart() a
        // second time.
        const QSignalBlocker quiet(parts_);
        parts_->setCurrentItem(item);
        parts_->scrollToItem(item);
    } else {
        parts_->setCurrentItem(nullptr);
    }
}

void HelpWindow::filter(const QString& words)
{
    // The search judges each part by its own text alone, so the first pass may hide a chapter
    // whose subsection matches; the second pass brings such parents back.
    const QList<int> found = guide_.search(words);
    for (int i = 0; i < items_.size(); ++i)
        if (items_[i])
            items_[i]->setHidden(!found.contains(i));
    // A chapter stays in the tree while one of its parts matches.
    for (int i = 0; i < items_.size(); ++i)
        if (items_[i] && !items_[i]->isHidden())
            for (QTreeWidgetItem* p = items_[i]->parent(); p; p = p->parent())
                p->setHidden(false);
    // The shown part stays while it matches, and also when nothing does. If a chapter is shown but
    // only its subsection matches, the view moves to the first match.
    if (!words.isEmpty() && !found.isEmpty() && !found.contains(guide_.indexOf(current_)))
        showPart(guide_.sections()[found.first()].id);
    else
        markFirst(words);
}

void HelpWindow::markFirst(const QString& words)
{
    // Moving to the start clears the old mark and makes find() search the whole part; with no
    // match the view stays at the top.
    text_->moveCursor(QTextCursor::Start);
    if (!words.isEmpty())
        text_->find(words);
}

void HelpWindow::followLink(const QUrl& url)
{
    // A bare "#anchor" link stays in this window. Its fragment is decoded because accented letters
    // may arrive percent-encoded, while section ids hold them plain.
    if (url.scheme().isEmpty() && url.path().isEmpty() && url.hasFragment())
        showPart(url.fragment(QUrl::FullyDecoded));
    else
        QDesktopServices::openUrl(url);
}

QString HelpWindow::plainText() const
{
    return folder_->text() + u'\n' + text_->toPlainText();
}

} // namespace editor
