#pragma once
// The settings dialog: serial port and line speed of KONFIG.TXT.
#include <QDialog>
#include <QString>

class QComboBox;
class QPushButton;

class TbeallitF : public QDialog {
    Q_OBJECT
public:
    explicit TbeallitF(QWidget* parent = nullptr);

    QPushButton* mentG;
    QComboBox* portE;
    QComboBox* baudE;

    // The handlers throw; the wiring in the constructor hands their errors to the top-level
    // handler's box, and the dialog stays open.
    void mentGClick(QObject* sender);
    void FormActivate(QObject* sender);
    static QString kivag(const QString& text, QChar separator, int fieldNumber);
    void portEChange(QObject* sender);
    void portEKeyPress(QObject* sender, QChar& key);

    // Puts a text into a box as the program does: shown whole even when longer than the
    // typing limit, and not counted as a change.
    static void setBoxText(QComboBox* box, const QString& text);
    // The arrow keys and the wheel: the next or previous item from the one shown, a choice
    // from the list.
    void stepBox(QComboBox* box, int delta);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool forwarding_ = false;
};

extern TbeallitF* beallitF;

// The user changed the port or the speed since the dialog was last activated.
extern bool valtozott;
