#pragma once
// plutool labels / pricelist: shelf labels and the price list as PDF (in the document module).
#include <QStringList>

namespace store {
class Table;
} // namespace store

namespace plutool {

// The command's own options (after its name); the table is opened only when needed.
// Returns the exit status; writes its messages to stdout/stderr.
int runDocumentCommand(const QString& command, QStringList args);

} // namespace plutool
