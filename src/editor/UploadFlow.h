#pragma once
// The window's upload, from the button to the message: the transfer library loaded, what will
// change shown for confirmation, the table backed up, the article file written, the library's
// run behind the progress window, the log entry and the outcome.
#include "editor/DocumentDialogs.h"

#include <QString>

#include <functional>

class QWidget;

namespace store {
class Table;
} // namespace store
namespace upload {
class RexonLoader;
} // namespace upload

namespace editor {

// Runs the upload of `table` with `window` as the parent of its dialogs; returns without
// uploading when the user declines. A missing library, a failed backup or an article file that
// cannot be written throw common::Error before the library is called. The caller keeps its
// commands disabled until this returns. The preview's "Címkék…" writes its labels through `files`;
// a successful upload keeps what it sent as new or changed for later labels. F1 during the run,
// and "Mit tegyek?" in the message of a failed one, open the help (`showHelp` with the part's
// anchor). Returns the help part that fits the outcome: the failure's code, or empty after a
// success or when declined.
QString uploadTable(QWidget* window, store::Table& table, upload::RexonLoader& loader,
                    const DocumentFiles& files = systemDocumentFiles(),
                    const std::function<void(const QString& part)>& showHelp = {});

} // namespace editor
