/*
 * Filters a preview down to the records a label can be printed for and stores them through rexon's
 * last-upload format. Writer and reader both take the path from pathIn, so the same dir must be
 * given to both.
 */
#include "upload/LastChanges.h"
#include "upload/UploadPreview.h"

#include "rexon/ArticleList.h"

#include <QDir>

#include <exception>

namespace upload {

namespace {
QString pathIn(const QString& dir)
{
    return QDir(dir).filePath(QString::fromLatin1(kLastChangesName));
}
} // namespace

protocol::Memory sentRecords(const UploadPreview& preview)
{
    protocol::Memory m;
    // A change without an after record is skipped too, which keeps the dereference below valid.
    for (const PluChange& c : preview.changes)
        if (c.kind != PluChange::Kind::Removed && c.after)
            m.emplace(c.plu, *c.after);
    return m;
}

bool keepLastChanges(const UploadPreview& preview, const QString& dir)
{
    try {
        // The same checked form as the library's copy of the register.
        rexon::writeLastUpload(pathIn(dir), sentRecords(preview));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::optional<protocol::Memory> readLastChanges(const QString& dir)
{
    return rexon::readLastUpload(pathIn(dir));
}

} // namespace upload
