#pragma once
// The window's labels and price list: which products, which sheet and where on it to start,
// the PDF file, then the system's viewer. The file dialog and the viewer sit behind one seam
// so that tests name the file and see what would be opened without launching anything.
#include "documents/Items.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <set>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace store {
class Table;
} // namespace store

namespace editor {

struct DocumentFiles {
    // The file to write (empty: cancelled), with a suggested name.
    std::function<QString(QWidget* parent, const QString& title, const QString& suggested)> chooseSave;
    // Shows a written PDF; false when nothing could show it.
    std::function<bool(const QString& path)> open;
};
DocumentFiles systemDocumentFiles();

class LabelsDialog : public QDialog {
    Q_OBJECT
public:
    enum class Source { All, Selection, Department, Pending, LastUpload, Given };
    // From the window: the table and the PLUs selected in the grid.
    LabelsDialog(store::Table& table, std::set<uint32_t> selected, const DocumentFiles& files,
                 QWidget* parent);
    // For a fixed list (the upload preview's products).
    LabelsDialog(std::vector<documents::Item> given, const DocumentFiles& files, QWidget* parent);

    QComboBox* sourceBox() const { return source_; }
    QComboBox* sheetBox() const { return sheet_; }
    QSpinBox* departmentBox() const { return department_; }
    QSpinBox* startBox() const { return start_; }

private:
    void build(bool fixedList);
    void sheetChanged();
    void sourceChanged();
    void save();
    // The products chosen now; an empty list with a message when there are none.
    std::vector<documents::Item> chosen(QString* why);

    store::Table* table_ = nullptr;
    std::set<uint32_t> selected_;
    std::vector<documents::Item> given_;
    DocumentFiles files_;
    QComboBox* source_ = nullptr;
    QComboBox* sheet_ = nullptr;
    QSpinBox* department_ = nullptr;
    QSpinBox* start_ = nullptr;
    QLabel* count_ = nullptr;
    QPushButton* saveButton_ = nullptr;
};

// The price list of the table in the grid's order (PLU or name), through the file dialog.
void printPriceList(store::Table& table, const DocumentFiles& files, QWidget* parent);

} // namespace editor
