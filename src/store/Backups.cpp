#include "store/Backups.h"

#include "common/DirSync.h"
#include "common/DurableReplace.h"
#include "common/Errors.h"
#include "common/OsFiles.h"
#include "store/FileLock.h"
#include "store/paradox/Paradox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>

#include <zlib.h>

#include <algorithm>
#include <array>

namespace store {

namespace {

constexpr char kMagic[9] = "PLUMENT1"; // and a line feed, 9 bytes in the file
constexpr qint64 kMaxBackupBytes = 8ll << 20;

const char* reasonCode(BackupReason r)
{
    switch (r) {
    case BackupReason::Import: return "import";
    case BackupReason::Upload: return "feltoltes";
    case BackupReason::Restore: return "visszaallitas";
    case BackupReason::Bulk: return "tomeges";
    case BackupReason::Other: break;
    }
    return "egyeb";
}

BackupReason reasonOf(const QString& code)
{
    for (BackupReason r :
         {BackupReason::Import, BackupReason::Upload, BackupReason::Restore, BackupReason::Bulk})
        if (code == QLatin1String(reasonCode(r)))
            return r;
    return BackupReason::Other;
}

const QRegularExpression& namePattern()
{
    static const QRegularExpression re(QStringLiteral("^PLU-(\\d{8}-\\d{6}-\\d{3})-([a-z]+)\\.MNT$"));
    return re;
}

QString fileNameFor(const QDateTime& utc, BackupReason reason)
{
    return QStringLiteral("PLU-%1-%2.MNT")
        .arg(utc.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")), QLatin1String(reasonCode(reason)));
}

// zlib's CRC-32 (the same polynomial and framing), many times faster than a byte-wise table;
// pieces in turn give the CRC of their concatenation.
quint32 crc32(QByteArrayView data, quint32 crc = quint32(::crc32(0L, Z_NULL, 0)))
{
    return quint32(::crc32(crc, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
}

void putU32(QByteArray& out, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

QByteArray u32Bytes(quint32 v)
{
    QByteArray out;
    putU32(out, v);
    return out;
}

quint32 getU32(const QByteArray& in, qsizetype at)
{
    quint32 v = 0;
    for (int i = 0; i < 4; ++i)
        v |= quint32(quint8(in[at + i])) << (8 * i);
    return v;
}

QByteArray readWhole(const QString& path, qint64 limit)
{
    return common::readWholeFile(path, limit);
}

// The .PX beside a .DB, found without regard to letter case; the usual name when there is none.
QString indexPathOf(const QString& dbPath)
{
    const QFileInfo info(dbPath);
    const QDir dir = info.dir();
    const QString base = info.completeBaseName();
    for (const QString& n : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QFileInfo fi(n);
        if (fi.completeBaseName().compare(base, Qt::CaseInsensitive) == 0
            && fi.suffix().compare(QStringLiteral("px"), Qt::CaseInsensitive) == 0)
            return dir.filePath(n);
    }
    return dir.filePath(base + QStringLiteral(".PX"));
}

struct Contents {
    QByteArray db, px;
};

// A backup file in its pieces, as they follow one another, without copying the table's bytes.
struct Packed {
    QByteArray head; // the magic line and the .DB's length
    QByteArrayView db;
    QByteArray pxLength;
    QByteArrayView px;
    QByteArray crc;
    qint64 size() const { return head.size() + db.size() + pxLength.size() + px.size() + crc.size(); }
};

Packed pack(const Contents& c)
{
    Packed p;
    p.head = QByteArray(kMagic, 8) + '\n';
    putU32(p.head, quint32(c.db.size()));
    p.db = c.db;
    p.pxLength = u32Bytes(quint32(c.px.size()));
    p.px = c.px;
    quint32 crc = crc32(p.head);
    for (QByteArrayView piece : {p.db, QByteArrayView(p.pxLength), p.px})
        crc = crc32(piece, crc);
    p.crc = u32Bytes(crc);
    return p;
}

std::optional<Contents> unpack(const QByteArray& bytes)
{
    if (bytes.size() < 9 + 4 + 4 + 4 || !bytes.startsWith(QByteArray(kMagic, 8) + '\n'))
        return std::nullopt;
    const qsizetype body = bytes.size() - 4;
    if (getU32(bytes, body) != crc32(bytes.left(body)))
        return std::nullopt;
    qsizetype at = 9;
    const qsizetype dbSize = getU32(bytes, at);
    at += 4;
    if (dbSize > body - at - 4)
        return std::nullopt;
    Contents c;
    c.db = bytes.mid(at, dbSize);
    at += dbSize;
    const qsizetype pxSize = getU32(bytes, at);
    at += 4;
    if (pxSize != body - at)
        return std::nullopt;
    c.px = bytes.mid(at, pxSize);
    return c;
}

std::optional<Contents> readContents(const QString& path)
{
    try {
        return unpack(readWhole(path, kMaxBackupBytes));
    } catch (const common::Error&) {
        return std::nullopt;
    }
}

QByteArray trailer(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() < 4 || !f.seek(f.size() - 4))
        return {};
    return f.read(4);
}

int recordCountOf(const QByteArray& db)
{
    try {
        return int(paradox::parseHeader(db).recordCount);
    } catch (const common::Error&) {
        return -1;
    }
}

std::vector<BackupInfo> scan(const QString& folder, bool withCounts)
{
    std::vector<BackupInfo> list;
    if (!QFileInfo(folder).isDir())
        return list;
    for (const QString& name : common::listDirectory(folder)) {
        const auto m = namePattern().match(name);
        if (!m.hasMatch())
            continue;
        BackupInfo b;
        b.path = QDir(folder).filePath(name);
        // Read as UTC directly: a local reading could fall into a daylight-saving gap.
        // The stamp's digits read by position ("yyyyMMdd-HHmmss-zzz"): Qt's format parser
        // costs more than the rest of a scan.
        const QString stamp = m.captured(1);
        auto num = [&](int from, int count) { return QStringView(stamp).mid(from, count).toInt(); };
        b.time = QDateTime(QDate(num(0, 4), num(4, 2), num(6, 2)),
                           QTime(num(9, 2), num(11, 2), num(13, 2), num(16, 3)), QTimeZone::utc());
        if (!b.time.isValid())
            continue;
        b.reason = reasonOf(m.captured(2));
        const QFileInfo fi(b.path);
        if (!fi.isFile())
            continue;
        b.size = fi.size();
        if (withCounts) {
            const auto c = readContents(b.path);
            b.recordCount = c ? recordCountOf(c->db) : -1;
        }
        list.push_back(std::move(b));
    }
    std::sort(list.begin(), list.end(), [](const BackupInfo& a, const BackupInfo& b) {
        return a.time != b.time ? a.time > b.time : a.path > b.path;
    });
    return list;
}

// Removes the backups of the newest-first list that the retention does not keep.
void prune(const std::vector<BackupInfo>& list)
{
    const std::vector<bool> keep = backupsToKeep(list);
    // The removals are not flushed: an old copy that comes back after a power cut is harmless
    // and goes with the next backup.
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (keep[i])
            continue;
        try {
            common::removeFile(list[i].path);
        } catch (const common::IoError&) {
            // Tried again after the next backup.
        }
    }
}

} // namespace

QString reasonText(BackupReason reason)
{
    switch (reason) {
    case BackupReason::Import: return QStringLiteral("importálás előtt");
    case BackupReason::Upload: return QStringLiteral("feltöltés előtt");
    case BackupReason::Restore: return QStringLiteral("visszaállítás előtt");
    case BackupReason::Bulk: return QStringLiteral("tömeges módosítás előtt");
    case BackupReason::Other: break;
    }
    return QStringLiteral("egyéb");
}

QString backupFolderOf(const QString& dbPath)
{
    return QFileInfo(dbPath).dir().filePath(QString::fromLatin1(kBackupFolderName));
}

std::vector<bool> backupsToKeep(const std::vector<BackupInfo>& newestFirst)
{
    std::vector<bool> keep(newestFirst.size(), false);
    if (newestFirst.empty())
        return keep;
    for (std::size_t i = 0; i < newestFirst.size() && i < std::size_t(kKeepNewest); ++i)
        keep[i] = true;
    // The newest of each day, for the 30 days up to the newest backup's.
    const QDate last = newestFirst.front().time.toLocalTime().date();
    QSet<QDate> seen;
    for (std::size_t i = 0; i < newestFirst.size(); ++i) {
        const QDate d = newestFirst[i].time.toLocalTime().date();
        if (d.daysTo(last) >= kKeepDays || seen.contains(d))
            continue;
        seen.insert(d);
        keep[i] = true;
    }
    // The size bound: the newest are kept first, and the newest of all always.
    qint64 total = 0;
    for (std::size_t i = 0; i < newestFirst.size(); ++i) {
        if (!keep[i])
            continue;
        total += newestFirst[i].size;
        if (i > 0 && total > kMaxTotalBytes)
            keep[i] = false;
    }
    return keep;
}

std::optional<BackupInfo> backupTable(const QString& dbPath, BackupReason reason, const QDateTime& now)
{
    const QFileInfo dbInfo(dbPath);
    const QString folder = backupFolderOf(dbPath);
    DirLock lock(dbInfo.absolutePath());
    if (!dbInfo.isFile())
        return std::nullopt;
    Contents c;
    c.db = readWhole(dbPath, kMaxBackupBytes);
    const QString pxPath = indexPathOf(dbPath);
    if (QFileInfo(pxPath).isFile())
        c.px = readWhole(pxPath, kMaxBackupBytes);
    const Packed bytes = pack(c);

    if (!QFileInfo(folder).isDir()) {
        if (!QDir().mkpath(folder))
            throw common::IoError(common::IoError::AccessDenied);
        common::syncDirectory(dbInfo.absolutePath());
    }
    const std::vector<BackupInfo> existing = scan(folder, false);
    // The newest copy's own checksum (its last 4 bytes) rules out almost every difference
    // without reading it whole.
    if (!existing.empty() && existing.front().size == bytes.size() && trailer(existing.front().path) == bytes.crc) {
        const auto newest = readContents(existing.front().path);
        if (newest && newest->db == c.db && newest->px == c.px)
            return std::nullopt;
    }
    // A unique name, later than every backup there (a clock set back keeps the order).
    QDateTime when = now.toUTC();
    if (!existing.empty() && when <= existing.front().time)
        when = existing.front().time.addMSecs(1);
    BackupInfo info;
    info.time = when;
    info.reason = reason;
    info.path = QDir(folder).filePath(fileNameFor(when, reason));
    info.size = bytes.size();
    info.recordCount = recordCountOf(c.db);
    // Default permissions: a copy of a read-only table must still be prunable.
    common::Replacement copy(info.path, common::Devices::Refuse, QString());
    for (QByteArrayView piece : {QByteArrayView(bytes.head), bytes.db, QByteArrayView(bytes.pxLength), bytes.px,
                                 QByteArrayView(bytes.crc)})
        copy.write(piece);
    copy.commit();
    // The folder as scanned, with the new copy first: the lock kept every other writer out.
    std::vector<BackupInfo> all{info};
    all.insert(all.end(), existing.begin(), existing.end());
    try {
        prune(all);
    } catch (const common::Error&) {
        // The copy is safe; the next backup prunes again.
    }
    return info;
}

std::vector<BackupInfo> listBackups(const QString& dbPath)
{
    return scan(backupFolderOf(dbPath), true);
}

void restoreBackup(const QString& dbPath, const BackupInfo& backup, const QDateTime& now)
{
    const QFileInfo dbInfo(dbPath);
    DirLock lock(dbInfo.absolutePath());
    const std::optional<Contents> c = readContents(backup.path);
    if (!c)
        throw common::Error(
            QStringLiteral("A(z) %1 mentés sérült vagy nem olvasható; a PLU tábla nem változott.")
                .arg(QFileInfo(backup.path).fileName()));
    try {
        paradox::parse(c->db, dbInfo.fileName());
    } catch (const common::Error& e) {
        throw common::Error(
            QStringLiteral("A(z) %1 mentésben nincs ép PLU tábla (%2); a PLU tábla nem változott.")
                .arg(QFileInfo(backup.path).fileName(), e.text()));
    }
    const QString pxPath = indexPathOf(dbPath);
    paradox::checkReplaceable(dbPath);
    paradox::checkReplaceable(pxPath);
    backupTable(dbPath, BackupReason::Restore, now);

    common::Replacement dbNew(dbPath, common::Devices::Refuse, dbInfo.exists() ? dbPath : QString());
    dbNew.write(c->db);
    dbNew.flush();
    std::optional<common::Replacement> pxNew;
    if (!c->px.isEmpty()) {
        pxNew.emplace(pxPath, common::Devices::Refuse, QFileInfo::exists(pxPath) ? pxPath : QString());
        pxNew->write(c->px);
        pxNew->flush();
    }
    dbNew.rename();
    try {
        if (pxNew)
            pxNew->rename();
        else if (QFileInfo::exists(pxPath))
            common::removeFile(pxPath);
    } catch (...) {
        // An old .PX beside the restored .DB would index other blocks.
        try {
            common::removeFile(pxNew ? pxNew->target() : pxPath);
        } catch (const common::IoError&) {
        }
        throw;
    }
    common::flushFoldersOf({&dbNew, pxNew ? &*pxNew : nullptr}, dbInfo.absolutePath());
}

} // namespace store
