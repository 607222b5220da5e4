#pragma once
// The keyboard goes back to the window a box or a dialog came from once it closes. A window
// manager usually does this, but not every one does, and without one (a bare X server, the
// offscreen platform) nothing does: the keys typed next would go nowhere.
#include <QObject>
#include <QPointer>

class QDialog;
class QWidget;

namespace ui {

// Watches a window; once it is closed while it has the keyboard, `to`'s window is activated
// again (its own focus widget then takes the keyboard) unless another window of the program
// took the keyboard meanwhile: at giveBack() (Now), or as soon as the event loop runs (Later).
// A window closed while another program is in front leaves that program there.
class ActivationReturn : public QObject {
public:
    enum When { Now, Later };
    ActivationReturn(QWidget* window, QWidget* to, When when = Now);
    void giveBack();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> to_;
    When when_;
    bool closedActive_ = false;
};

// Runs the dialog modally; once it has closed, the window that was active before it (else
// the dialog's parent's window) has the keyboard again.
int execModal(QDialog& dialog);

// For a window that is not modal: each time it is closed while it has the keyboard, `to`'s
// window takes it back (Later).
void returnActivationOnClose(QWidget* window, QWidget* to);

} // namespace ui
