#include "ui/CommandButton.h"

#include <QShortcutEvent>

namespace ui {

CommandButton::CommandButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

bool CommandButton::event(QEvent* e)
{
    // A shortcut reaches a button only for its own Alt letter; an ambiguous one (two buttons
    // with the same letter) keeps Qt's behaviour of moving the focus between them.
    if (e->type() == QEvent::Shortcut && !static_cast<QShortcutEvent*>(e)->isAmbiguous()) {
        if (isEnabled() && isVisible())
            click();
        return true;
    }
    return QPushButton::event(e);
}

QPushButton* addCommandButton(QMessageBox& box, const QString& text, QMessageBox::ButtonRole role)
{
    auto* b = new CommandButton(text);
    box.addButton(b, role);
    return b;
}

} // namespace ui
