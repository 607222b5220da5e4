#pragma once
#include <QString>

namespace common {

// Makes the renames done in a folder durable: POSIX flushes the folder's entries; on Windows
// the renames themselves are written through, so there is nothing left to do. Throws IoError.
void syncDirectory(const QString& directory);

} // namespace common
