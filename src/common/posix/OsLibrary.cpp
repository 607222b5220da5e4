/*
 * Builds Linux library names ("plu" gives "libplu.so") and finds the program's folder through
 * /proc/self/exe, empty when that link is unreadable.
 */
#include "common/OsLibrary.h"

#include <QFileInfo>

namespace common {

QString sharedLibraryFileName(const QString& baseName)
{
    return QStringLiteral("lib") + baseName + QStringLiteral(".so");
}

QString runningProgramFolder()
{
    const QString target = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return target.isEmpty() ? QString() : QFileInfo(target).absolutePath();
}

} // namespace common
