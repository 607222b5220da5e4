#pragma once
// The window's CSV import and export: the file dialogs, the questions before a change, and the
// outcome shown to the user. The CSV rules themselves are plutool's (plucsv).
class QWidget;

namespace store {
class Table;
} // namespace store

namespace editor {

struct CsvFileDialogs;

// Asks for a file and checks it first: a file with bad rows changes nothing and lists them in a
// window whose text can be copied. A sound file that differs from the table is loaded after a
// question that counts its new, changed and unchanged rows (adding and changing, or replacing
// the whole table after a second, explicit question), in one write or not at all; a file that
// matches the table is reported and nothing is written.
void importCsv(QWidget* parent, store::Table& table, const CsvFileDialogs& dialogs);

// Asks for a file name and writes every record into it.
void exportCsv(QWidget* parent, store::Table& table, const CsvFileDialogs& dialogs);

} // namespace editor
