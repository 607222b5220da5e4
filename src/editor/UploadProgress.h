#pragma once
// The modal window shown while the transfer library works: records sent of the total and the
// time left where the library reports progress, a busy bar where it does not, and "Mégsem"
// only where the library can be cancelled. It closes only through finish(). Escape and the
// close button ask first: a slip of the finger must not stop an upload.
#include <QDialog>
#include <QElapsedTimer>
#include <QString>

class QLabel;
class QMessageBox;
class QProgressBar;
class QPushButton;

namespace editor {

// "Elküldve: 12 / 500 PLU"; a total of zero or less means the count is not known yet.
QString sentText(int done, int total);
// The time left, from the records sent since timing began (baseDone of them were sent then)
// and the time that has passed since. Empty while no estimate can be made.
QString timeLeftText(qint64 elapsedMs, int baseDone, int done, int total);
// "A pénztárgép nem válaszol – várakozás, 12 s" once the register has been silent for 2 s;
// empty before.
QString waitingText(int silentMs);

class UploadProgress : public QDialog {
    Q_OBJECT
public:
    UploadProgress(bool hasProgress, bool canCancel, QWidget* parent = nullptr);

    void setProgress(int done, int total);
    // The register's silence while the library waits for it: shown instead of the state, and
    // no time estimate meanwhile.
    void setWaiting(int silentMs);
    // The library returned: the window may close now.
    void finish();

    QLabel* stateLabel;
    QLabel* sentLabel; // null without progress
    QLabel* timeLabel; // null without progress
    QProgressBar* bar;
    QPushButton* megsemG; // null when the library cannot be cancelled

signals:
    void cancelRequested();

public slots:
    // Escape and the window's close request: cancel where possible, after a yes to
    // "Megszakítja a feltöltést?"; never close by themselves.
    void reject() override;

private:
    void requestCancel();

    bool finished_ = false;
    bool waiting_ = false;
    QString stateText_;
    QMessageBox* question_ = nullptr;
    bool timing_ = false;
    int baseDone_ = 0;
    QElapsedTimer clock_;
};

} // namespace editor
