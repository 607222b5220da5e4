#pragma once
// Copies of the PLU table (its .DB and .PX together) in a folder beside it, taken before every
// import, upload, bulk change and restore, so that a mistake can be undone.
//
// One backup is one file, written durably (temporary file, flushed, renamed, folder flushed):
// "PLUMENT1\n", .DB length u32, .DB bytes, .PX length u32, .PX bytes, CRC-32 of all before it.
// Its name carries the time (UTC) and what made it. Kept: the newest 20, and the newest of each
// of the last 30 days (local dates); beyond kMaxTotalBytes the oldest go first.
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace store {

inline constexpr const char* kBackupFolderName = "MENTESEK";
inline constexpr int kKeepNewest = 20;
inline constexpr int kKeepDays = 30;
inline constexpr qint64 kMaxTotalBytes = 64ll << 20;

enum class BackupReason { Import, Upload, Restore, Bulk, Other };

struct BackupInfo {
    QString path;
    QDateTime time; // UTC
    BackupReason reason = BackupReason::Other;
    qint64 size = 0;
    int recordCount = -1; // -1 when the copy cannot be read
};

QString reasonText(BackupReason reason); // "importálás előtt", ...

// The backup folder of the table whose .DB file is dbPath.
QString backupFolderOf(const QString& dbPath);

// Copies the table (dbPath and the .PX beside it) under the folder's lock. Nothing is done and
// nullopt comes back when there is no table yet, or when the newest backup holds the same bytes.
// Throws common::IoError (the failed step's, e.g. "Disk full") when the copy cannot be written:
// then no part of it is left behind and the table is untouched. Prunes old copies afterwards
// (a failure there is ignored: the new copy is safe).
std::optional<BackupInfo> backupTable(const QString& dbPath, BackupReason reason,
                                      const QDateTime& now = QDateTime::currentDateTimeUtc());

// The backups, newest first.
std::vector<BackupInfo> listBackups(const QString& dbPath);

// Puts a backup's table in place of the present one, byte for byte, under the folder's lock and
// through durable replaces; the present table is backed up first (reason Restore). Throws
// common::Error with a Hungarian text for a damaged copy, common::IoError for a failed write
// (the present table is then as it was, or, when only the .PX could not be replaced, the
// restored .DB without a stale .PX).
void restoreBackup(const QString& dbPath, const BackupInfo& backup,
                   const QDateTime& now = QDateTime::currentDateTimeUtc());

// Which backups the retention keeps, given newest-first infos; exposed for its test.
std::vector<bool> backupsToKeep(const std::vector<BackupInfo>& newestFirst);

} // namespace store
