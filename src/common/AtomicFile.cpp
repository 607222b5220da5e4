#include "common/DirSync.h"
#include "common/OsFiles.h"

#include <QFileInfo>

namespace common {

void writeFileAtomically(const QString& path, QByteArrayView bytes)
{
    TempFile temp(path);
    temp.write(bytes.data(), bytes.size());
    temp.finish(path);
    temp.renameTo(path);
    syncDirectory(QFileInfo(path).absolutePath());
}

} // namespace common
