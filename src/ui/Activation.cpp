#include "ui/Activation.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QWidget>

namespace ui {

namespace {

// No shown window of the program has the keyboard. A window system may still hand it to a
// window that was closed before its activation came through.
bool keyboardNowhere()
{
    const QWidget* active = QApplication::activeWindow();
    return !active || !active->isVisible();
}

} // namespace

ActivationReturn::ActivationReturn(QWidget* window, QWidget* to, When when)
    : to_(to ? to->window() : nullptr), when_(when)
{
    window->installEventFilter(this);
}

bool ActivationReturn::eventFilter(QObject* watched, QEvent* event)
{
    // Hiding a window deactivates it after it is marked hidden; any other deactivation (another
    // window or program in front) comes while it is still shown. An activation that comes once
    // it is hidden leaves the keyboard with a closed window.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
        closedActive_ = static_cast<QWidget*>(watched)->isHidden();
    if (closedActive_ && when_ == Later && to_) {
        // Once the closing is over, so that a window the same step opens keeps the keyboard.
        QMetaObject::invokeMethod(
            to_, [to = to_] {
                if (to && to->isVisible() && keyboardNowhere())
                    to->activateWindow();
            },
            Qt::QueuedConnection);
        closedActive_ = false;
    }
    return false;
}

void ActivationReturn::giveBack()
{
    if (closedActive_ && to_ && to_->isVisible() && keyboardNowhere())
        to_->activateWindow();
    closedActive_ = false;
}

int execModal(QDialog& dialog)
{
    QWidget* before = QApplication::activeWindow();
    if ((!before || before == &dialog || !before->isVisible()) && dialog.parentWidget())
        before = dialog.parentWidget();
    ActivationReturn back(&dialog, before);
    const int rc = dialog.exec();
    back.giveBack();
    return rc;
}

void returnActivationOnClose(QWidget* window, QWidget* to)
{
    auto* back = new ActivationReturn(window, to, ActivationReturn::Later);
    back->setParent(window);
}

} // namespace ui
