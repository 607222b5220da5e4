#pragma once
#include <QString>

namespace common {

// The file name of a shared library on this system: "libRexon.so" or "Rexon.dll" for "Rexon".
QString sharedLibraryFileName(const QString& baseName);

// The folder of the running program's file, found without a QCoreApplication (which is
// made only once the program knows which kind it needs). Empty if the system will not say.
QString runningProgramFolder();

} // namespace common
