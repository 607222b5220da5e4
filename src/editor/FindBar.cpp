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
    line_->setFocus(Qt::ShortcutFocusReason);
    line_->selectAll();
}

void FindBar::hideBar()
{
    hide();
    note_->clear();
}

bool FindBar::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == line_ && e->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
        hideBar();
        emit closed();
        return true;
    }
    return QFrame::eventFilter(watched, e);
}

} // namespace editor
