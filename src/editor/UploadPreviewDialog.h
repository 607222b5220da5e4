#pragma once
// Shows what an upload will change in the register before it starts: new, changed and deleted
// PLUs, each change as old → new; deletions and large price changes stand out. "Feltöltés"
// accepts, "Mégsem" (and Escape) rejects.
#include "upload/UploadPreview.h"

#include <QDialog>

#include <functional>

class QPushButton;
class QTableWidget;

namespace editor {

class UploadPreviewDialog : public QDialog {
    Q_OBJECT
public:
    explicit UploadPreviewDialog(const upload::UploadPreview& preview, QWidget* parent = nullptr);
    QTableWidget* list() const { return list_; }
    // Shows a "Címkék…" button that calls `labels` (the window's labels of the listed products).
    void offerLabels(std::function<void()> labels);
    QPushButton* labelsButton() const { return labelsButton_; }

private:
    QTableWidget* list_;
    QPushButton* uploadButton_;
    QPushButton* cancelButton_;
    QPushButton* labelsButton_;
};

} // namespace editor
