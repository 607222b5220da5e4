#pragma once
// The upload history (FELTOLTES.LOG), newest first.
#include <QDialog>

class QTableWidget;

namespace editor {

class UploadLogWindow : public QDialog {
    Q_OBJECT
public:
    explicit UploadLogWindow(const QString& dir = QStringLiteral("."), QWidget* parent = nullptr);
    QTableWidget* list() const { return list_; }

private:
    QTableWidget* list_;
};

} // namespace editor
