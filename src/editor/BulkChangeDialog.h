#pragma once
// The bulk change window: which products (all or the grid's selected rows, narrowed by
// filters, with the count of those that match), what changes, the preview of every product
// that changes, and the change applied only from a preview that nothing refuses.
#include "bulk/BulkChange.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace store {
class Table;
} // namespace store

namespace editor {

class BulkChangeDialog : public QDialog {
    Q_OBJECT
public:
    BulkChangeDialog(std::vector<bulk::Product> products, std::vector<qint32> selectedPlus,
                     QWidget* parent = nullptr);
    // The plan previewed when the dialog was accepted.
    const bulk::Plan& plan() const { return plan_; }

private:
    // The selection and rules from the fields; empty, or the first field's fault.
    QString read(bulk::Selection& selection, bulk::Rules& rules) const;
    void inputChanged();
    void preview();

    std::vector<bulk::Product> products_;
    std::vector<qint32> selected_;
    bulk::Plan plan_;
    QComboBox* scope_;
    QLineEdit *departments_, *vat_, *pluRange_, *name_, *priceFrom_, *priceTo_;
    QLabel* count_;
    QComboBox *priceOp_, *rounding_, *setVat_, *setDepartment_, *setDecimals_;
    QLineEdit* priceValue_;
    QTreeWidget* list_;
    QLabel* summary_;
    QPushButton *previewButton_, *applyButton_;
};

// The whole command from the window: the dialog, then the change written (backup, one write)
// and its outcome shown. True when the table changed.
bool runBulkChange(QWidget* parent, store::Table& table, const std::vector<qint32>& selectedPlus);

} // namespace editor
