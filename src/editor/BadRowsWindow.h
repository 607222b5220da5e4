#pragma once
// The rows a CSV import refused, in a window whose text can be read, selected and copied.
#include <QDialog>

class QPlainTextEdit;

namespace editor {

class BadRowsWindow : public QDialog {
    Q_OBJECT
public:
    BadRowsWindow(const QString& message, const QString& rows, QWidget* parent = nullptr);
    QString rowsText() const;
    // Puts the summary and every row on the clipboard.
    void copyAll() const;

private:
    QString message_;
    QPlainTextEdit* rows_;
};

} // namespace editor
