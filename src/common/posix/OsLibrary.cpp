#include "common/OsLibrary.h"

namespace common {

QString sharedLibraryFileName(const QString& baseName)
{
    return QStringLiteral("lib") + baseName + QStringLiteral(".so");
}

} // namespace common
