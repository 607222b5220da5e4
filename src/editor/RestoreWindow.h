#pragma once
// Lists the table's backups (time, record count, what made them) and restores the chosen one
// after a question; the present table is backed up first. accept()ed after a restore.
#include <QDialog>

class QPushButton;
class QTableWidget;

namespace editor {

class RestoreWindow : public QDialog {
    Q_OBJECT
public:
    explicit RestoreWindow(const QString& dbPath, QWidget* parent = nullptr);
    QTableWidget* list() const { return list_; }

private:
    void restoreSelected();

    QString dbPath_;
    QTableWidget* list_;
    QPushButton* restoreButton_;
};

} // namespace editor
