/*
 * Gathers the facts of a finished upload, formats them as one tab-separated line, and keeps a
 * bounded history that can be read back newest first. logEntryFor has to run after the upload and
 * before setAsideOldReport moves the report away for the next one. appendUploadLog rewrites the
 * whole log with the new line at its end, and readUploadLog joins the rotated file and the current
 * one.
 */
#include "upload/UploadLog.h"

#include "common/Ansi.h"
#include "common/DurableReplace.h"
#include "common/Errors.h"
#include "common/OsFiles.h"
#include "common/TextFile.h"
#include "settings/KonfigFile.h"
#include "upload/Report.h"
#include "upload/UploadPreview.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace upload {

namespace {

// Keeps a field from breaking the line format: the CR inside a "Hiba!" outcome would otherwise
// stay in the line, and a tab would shift the fields after it.
QString cleanField(QString s)
{
    for (QChar& c : s)
        if (c.unicode() < 32 || c.unicode() == 127)
            c = u' ';
    return s.trimmed();
}

// Tests one UTF-16 unit at a time, so a character stored as a surrogate pair becomes two question
// marks. toAnsi then meets only characters that fit.
QByteArray ansiOrQuestionMarks(const QString& s)
{
    QString fit;
    fit.reserve(s.size());
    for (QChar c : s)
        fit += common::fitsAnsi(QStringView(&c, 1)) ? c : QChar(u'?');
    return common::toAnsi(fit);
}

// The file's first bytes (up to a bound), empty when it cannot be read; never waits on a FIFO.
QByteArray readSmall(const QString& path)
{
    try {
        common::OsFile f = common::OsFile::open(path, common::OsFile::Mode::Read);
        // With the 256 KiB constant this reads at most 524288 bytes; whatever lies beyond is
        // ignored.
        QByteArray bytes(2 * kUploadLogMaxBytes, Qt::Uninitialized);
        qsizetype done = 0;
        // A read may return less than asked for, so it repeats until 0 marks the end; the truncate
        // below drops the unfilled tail.
        while (done < bytes.size()) {
            const qint64 n = f.read(bytes.data() + done, bytes.size() - done);
            if (n == 0)
                break;
            done += n;
        }
        bytes.truncate(done);
        return bytes;
    } catch (const common::Error&) {
        return {};
    }
}

} // namespace

UploadLogEntry logEntryFor(const UploadPreview& preview, const Outcome& outcome, const QString& dir)
{
    UploadLogEntry e;
    e.time = QDateTime::currentDateTime();
    e.added = preview.added;
    e.changed = preview.changed;
    e.removed = preview.removed;
    e.success = outcome.success;
    e.outcome = outcome.text;
    const QDir d(dir);
    // Separate try blocks let the report line be recorded even when the settings file cannot be
    // read, with port and speed left empty.
    try {
        common::TextFile k =
            common::TextFile::openRead(d.filePath(QString::fromLatin1(settings::kKonfigFileName)));
        const settings::PortSpeed ps = settings::portSpeedOf(k.readLine());
        e.port = ps.port;
        e.speed = ps.speed;
    } catch (const common::Error&) {
    }
    try {
        common::TextFile r = common::TextFile::openRead(d.filePath(QString::fromLatin1(kReportFileName)));
        e.reportFirstLine = r.readLine();
    } catch (const common::Error&) {
    }
    return e;
}

QByteArray logLine(const UploadLogEntry& e)
{
    // This order is the file's column order, and readUploadLog returns the fields by position.
    const QStringList fields = {
        e.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
        cleanField(e.port),
        cleanField(e.speed),
        QStringLiteral("új %1, módosított %2, törölt %3").arg(e.added).arg(e.changed).arg(e.removed),
        e.success ? QStringLiteral("sikeres") : QStringLiteral("sikertelen: ") + cleanField(e.outcome),
        cleanField(e.reportFirstLine),
    };
    return ansiOrQuestionMarks(fields.join(u'\t'));
}

bool appendUploadLog(const UploadLogEntry& e, const QString& dir, qint64 maxBytes)
{
    try {
        const QDir d(dir);
        const QString path = d.filePath(QString::fromLatin1(kUploadLogName));
        // The rules first (a link is followed, a read-only log or a FIFO refused): a log that
        // cannot be written is not rotated either.
        common::Replacement next(path);
        QByteArray bytes = readSmall(next.target());
        const QByteArray line = logLine(e) + "\r\n";
        // With the default bound, 262100 bytes plus a 100-byte line exceed 262144, so the log
        // rotates. An empty log does not, so a line longer than the bound is still written.
        if (bytes.size() + line.size() > maxBytes && !bytes.isEmpty() && !next.inPlace()) {
            // Durable before the new file takes the name: otherwise a cut could keep the new
            // file and lose the rename, and the history with it.
            common::renameDurably(next.target(), next.target() + QStringLiteral(".1"));
            // Reached only once the rename has succeeded; if it throws, the function returns false
            // and the old content has not been overwritten.
            bytes.clear();
        }
        bytes += line;
        next.write(bytes);
        next.commit();
        return true;
    } catch (...) {
        return false;
    }
}

std::vector<QStringList> readUploadLog(const QString& dir)
{
    const QDir d(dir);
    const QString path = d.filePath(QString::fromLatin1(kUploadLogName));
    std::vector<QStringList> rows;
    // Older file first, so that the single reverse at the end puts the newest line on top.
    for (const QString& file : {path + QStringLiteral(".1"), path}) {
        const QByteArray bytes = readSmall(file);
        for (const QByteArray& raw : bytes.split('\n')) {
            QByteArray l = raw;
            if (l.endsWith('\r'))
                l.chop(1);
            // Skips the empty piece that split leaves after the final line end, and the one it
            // gives for a missing file.
            if (!l.isEmpty())
                rows.push_back(common::fromAnsi(l).split(u'\t'));
        }
    }
    std::reverse(rows.begin(), rows.end());
    return rows;
}

} // namespace upload
