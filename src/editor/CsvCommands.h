#pragma once
// The window's CSV import and export: the file dialogs, the questions before a change, and the
// outcome shown to the user. The CSV rules themselves are plutool's (plucsv).
class QWidget;

namespace store {
class Table;
}

namespace editor {

struct CsvFileDialogs;

// Asks for a file and how to load it (adding and changing, or replacing the whole table after a
// second, explicit question), then imports it in one write or not at all. A file with bad rows
// changes nothing and lists them in a window whose text can be copied.
void importCsv(QWidget* parent, store::Table& table, const CsvFileDialogs& dialogs);

// Asks for a file name and writes every record into it.
void exportCsv(QWidget* parent, store::Table& table, const CsvFileDialogs& dialogs);

} // namespace editor
