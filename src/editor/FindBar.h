#pragma once
// The find line over the editor panel's lower edge, shown in the browse state only, where the
// panel and its Save and Cancel buttons are inactive. It reports what the user does and leaves
// moving the grid to the window.
#include "editor/ScanReader.h"

#include <QFrame>

class QLabel;
class QLineEdit;

namespace editor {

class FindBar : public QFrame {
    Q_OBJECT
public:
    explicit FindBar(QWidget* parent = nullptr);

    QLineEdit* line() const { return line_; }
    QString text() const;
    // Shows or clears the "no match" note.
    void setFound(bool found);
    // Opens the bar with the focus in its line, the earlier text selected.
    void open();
    void hideBar();

signals:
    void textEdited(const QString& text);
    void nextRequested(); // Enter
    void scanned(const QString& code); // a barcode scanner's code and Return
    void closed(); // Escape

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QLabel* caption_;
    QLineEdit* line_;
    QLabel* note_;
    ScanReader scan_;
};

} // namespace editor
