/*
 * Provides a search line that turns keystrokes into signals for its owner and searches nothing
 * itself. An event filter sees each key press before the line edit does: it handles Escape, feeds
 * a scan reader and decides whether Return ends a scan or asks for the next match. The owner
 * reports the outcome back through setFound.
 */
#include "editor/FindBar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace editor {

FindBar::FindBar(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("keresSor"));
    setFrameShape(QFrame::StyledPanel);
    // The bar lies over other controls, which would show through without a background of its own.
    setAutoFillBackground(true);
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(6, 2, 6, 2);
    lay->setSpacing(6);
    caption_ = new QLabel(QStringLiteral("Keresés:"), this);
    line_ = new QLineEdit(this);
    line_->setObjectName(QStringLiteral("keresE"));
    line_->setToolTip(QStringLiteral("Név részlete, vagy a PLU szám, vonalkód eleje.\n"
                                     "Enter vagy F3: következő találat, Esc: bezárás"));
    line_->setClearButtonEnabled(false);
    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("keresMegj"));
    QPalette p = note_->palette();
    p.setColor(QPalette::WindowText, QColor(170, 0, 0));
    note_->setPalette(p);
    lay->addWidget(caption_);
    lay->addWidget(line_, 1);
    lay->addWidget(note_);
    line_->installEventFilter(this);
    // textEdited, unlike textChanged, stays silent on setText, so filling in a scanned code does
    // not also start a search by typing.
    connect(line_, &QLineEdit::textEdited, this, &FindBar::textEdited);
    connect(line_, &QLineEdit::returnPressed, this, &FindBar::nextRequested);
    hide();
}

QString FindBar::text() const
{
    return line_->text();
}

void FindBar::setFound(bool found)
{
    note_->setText(found ? QString() : QStringLiteral("Nincs találat"));
}

void FindBar::open()
{
    show();
    raise();
    // The bar is shown first, as a hidden line cannot take the focus at once.
    line_->setFocus(Qt::ShortcutFocusReason);
    line_->selectAll();
}

void FindBar::hideBar()
{
    hide();
    // Only the note goes; the searched text stays for open() to select.
    note_->clear();
}

bool FindBar::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == line_ && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Escape) {
            hideBar();
            emit closed();
            // Swallowed, so Escape goes no further than closing the bar.
            return true;
        }
        const QString text = k->text();
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            // A scanner's Return: the line holds that code alone (a second scan would have
            // been appended to the first), and it is looked up, not stepped past.
            if (const std::optional<QString> code = scan_.enter(k->timestamp())) {
                // Return is consumed here, so returnPressed does not fire and nextRequested is not
                // sent as well. Without a code the key goes on to the line and does both.
                line_->setText(*code);
                emit scanned(*code);
                return true;
            }
        } else if (text.size() == 1 && text[0] >= u'0' && text[0] <= u'9') {
            // The reader only listens: the digit still reaches the line through the return below.
            scan_.digit(text[0], k->timestamp());
        } else {
            scan_.other();
        }
    }
    return QFrame::eventFilter(watched, e);
}

} // namespace editor
