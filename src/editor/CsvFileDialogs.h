#pragma once
// The file dialogs of the CSV import and export, behind one seam so that tests can name the
// file without a dialog. An empty path means the user cancelled.
#include <QString>

#include <functional>

class QWidget;

namespace editor {

struct CsvFileDialogs {
    std::function<QString(QWidget* parent)> chooseImport;
    std::function<QString(QWidget* parent)> chooseExport;
};

// The file dialogs in Hungarian (the platform's own on Windows, Qt's elsewhere), starting in the
// working directory, CSV files listed first.
CsvFileDialogs systemCsvFileDialogs();

} // namespace editor
