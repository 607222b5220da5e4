#pragma once
#include <QString>

namespace common {

// The file name of a shared library on this system: "libRexon.so" or "Rexon.dll" for "Rexon".
QString sharedLibraryFileName(const QString& baseName);

} // namespace common
