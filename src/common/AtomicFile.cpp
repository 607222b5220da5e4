#include "common/DirSync.h"
#include "common/Errors.h"
#include "common/OsFiles.h"

#include <QFileInfo>

namespace common {

ReplaceTarget replaceTargetOf(const QString& path)
{
    // A link stays a link: the file it leads to is the one replaced (also when it is missing).
    QString target = path;
    for (int depth = 0; depth < 40 && QFileInfo(target).isSymbolicLink(); ++depth)
        target = QFileInfo(target).symLinkTarget();
    const QFileInfo fi(target);
    // A device or the like cannot be renamed over; it is written as it is.
    return {target, fi.exists() && !fi.isFile()};
}

void writeFileAtomically(const QString& path, QByteArrayView bytes)
{
    const ReplaceTarget t = replaceTargetOf(path);
    if (t.inPlace) {
        OsFile f = OsFile::open(t.path, OsFile::Mode::Write);
        f.writeAll(bytes.data(), bytes.size());
        f.close();
        return;
    }
    // A rename would replace a read-only file on POSIX but not on Windows: refused on both.
    if (!isWritableOrMissing(t.path))
        throw IoError(IoError::AccessDenied);
    TempFile temp(t.path);
    temp.write(bytes.data(), bytes.size());
    temp.finish(t.path);
    temp.renameTo(t.path);
    syncDirectory(QFileInfo(t.path).absolutePath());
}

} // namespace common
