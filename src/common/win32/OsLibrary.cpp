#include "common/OsLibrary.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

#include <vector>

namespace common {

QString sharedLibraryFileName(const QString& baseName)
{
    return baseName + QStringLiteral(".dll");
}

QString runningProgramFolder()
{
    // A path longer than MAX_PATH is cut to the buffer's size: grow until it fits.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
        if (n == 0)
            return {};
        if (n < buffer.size())
            return QFileInfo(QDir::fromNativeSeparators(QString::fromWCharArray(buffer.data(), int(n))))
                .absolutePath();
        if (buffer.size() >= 32768)
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace common
