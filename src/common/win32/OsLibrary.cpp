#include "common/OsLibrary.h"

namespace common {

QString sharedLibraryFileName(const QString& baseName)
{
    return baseName + QStringLiteral(".dll");
}

} // namespace common
