// Backups of the PLU table: byte-for-byte restore, retention and size bounds, damaged copies.
#include "StoreFixture.h"

#include "TempDir.h"
#include "common/Errors.h"
#include "store/Backups.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

using storetest::snapshotDir;
using storetest::walkNames;
using namespace store;

namespace {

class BackupsTest : public storetest::StoreTest {
protected:
    QString db() const { return dir->file(QStringLiteral("PLU.db")); }
    QString folder() const { return backupFolderOf(db()); }
    static QDateTime day(int n, int hour = 12)
    {
        return QDateTime(QDate(2026, 1, 1).addDays(n), QTime(hour, 0)).toUTC();
    }
    // Adds records in one write.
    void fill(int from, int count)
    {
        std::vector<paradox::Record> rows;
        for (int i = from; i < from + count; ++i)
            rows.push_back({i, QStringLiteral("Termék %1").arg(i), 1, 1, std::monostate{}, 10.0 * i, 0});
        taf->PluT.upsertMany(rows, false);
    }
    std::map<QString, QByteArray> tableFiles() const
    {
        std::map<QString, QByteArray> files = snapshotDir(dir->path());
        std::erase_if(files, [](const auto& f) { return !f.first.startsWith(QStringLiteral("PLU.")); });
        return files;
    }
};

TEST_F(BackupsTest, RestoreGivesTheTableBackByteForByte)
{
    openPlu();
    fill(1, 150); // three data blocks: the .PX has more than one entry
    const auto before = tableFiles();
    ASSERT_EQ(before.size(), 2u); // PLU.db and PLU.PX
    const auto made = backupTable(db(), BackupReason::Import, day(0));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->recordCount, 150);
    // Nothing new to keep: a second copy of the same bytes is not made.
    EXPECT_FALSE(backupTable(db(), BackupReason::Upload, day(0, 13)));

    Table& t = taf->PluT;
    t.setCurrentRow(0);
    t.del();
    fill(500, 80);
    const auto changed = tableFiles();
    ASSERT_NE(changed, before);

    std::vector<BackupInfo> list = listBackups(db());
    ASSERT_EQ(list.size(), 1u);
    restoreBackup(db(), list[0], day(0, 14));
    EXPECT_EQ(tableFiles(), before);

    // The table replaced by the restore was kept, and it restores byte for byte too.
    list = listBackups(db());
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].reason, BackupReason::Restore);
    EXPECT_EQ(list[0].recordCount, 229);
    EXPECT_EQ(list[1].reason, BackupReason::Import);
    restoreBackup(db(), list[0], day(0, 15));
    EXPECT_EQ(tableFiles(), changed);

    // The open table object sees the restored records.
    t.refresh();
    EXPECT_EQ(t.recordCount(), 229);
}

TEST_F(BackupsTest, DamagedCopyIsRefusedAndChangesNothing)
{
    openPlu();
    fill(1, 5);
    const auto made = backupTable(db(), BackupReason::Import, day(0));
    ASSERT_TRUE(made);
    const QByteArray good = testsupport::readAll(made->path);
    fill(10, 3);
    const auto files = snapshotDir(dir->path());
    const std::pair<const char*, QByteArray> cases[] = {
        {"a flipped byte",
         [&] {
             QByteArray b = good;
             b[b.size() / 2] = char(b[b.size() / 2] ^ 0x40);
             return b;
         }()},
        {"cut short", good.left(good.size() - 10)},
        {"empty", QByteArray()},
        {"foreign", QByteArray("PLUMENT2\n") + good.mid(9)},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        testsupport::writeAll(made->path, bytes);
        const std::vector<BackupInfo> list = listBackups(db());
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].recordCount, -1);
        EXPECT_THROW(restoreBackup(db(), list[0], day(1)), common::Error);
        EXPECT_EQ(snapshotDir(dir->path()), files);
        EXPECT_EQ(listBackups(db()).size(), 1u); // no copy of the present table either
    }
}

TEST_F(BackupsTest, RetentionKeepsTheNewestAndOneADay)
{
    struct Case {
        const char* what;
        std::vector<int> days; // one backup on each listed day, oldest first
        std::size_t kept;
    };
    std::vector<int> sameDay(25, 0), daily, twiceDaily;
    for (int d = 0; d < 100; ++d)
        daily.push_back(d);
    for (int d = 0; d < 40; ++d)
        twiceDaily.insert(twiceDaily.end(), {d, d});
    const Case cases[] = {
        {"25 in one day", sameDay, 20},
        {"100 days", daily, 30},
        // The newest 20 span 10 days; the 20 days before them give one each.
        {"two a day for 40 days", twiceDaily, 40},
        {"a few", {0, 5, 6}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BackupInfo> list;
        for (std::size_t i = 0; i < c.days.size(); ++i) {
            BackupInfo b;
            b.time = day(c.days[i], 8 + int(i % 2));
            b.size = 1000;
            list.insert(list.begin(), b); // newest first
        }
        const std::vector<bool> keep = backupsToKeep(list);
        EXPECT_EQ(std::size_t(std::count(keep.begin(), keep.end(), true)), c.kept);
        EXPECT_TRUE(keep.front());
    }
    // The size bound drops the oldest first and never the newest.
    std::vector<BackupInfo> big(3);
    for (int i = 0; i < 3; ++i) {
        big[size_t(i)].time = day(10 - i);
        big[size_t(i)].size = kMaxTotalBytes / 2 + 1;
    }
    EXPECT_EQ(backupsToKeep(big), (std::vector<bool>{true, false, false}));
    big.resize(1);
    big[0].size = kMaxTotalBytes * 2;
    EXPECT_EQ(backupsToKeep(big), (std::vector<bool>{true}));
}

TEST_F(BackupsTest, FolderStaysWithinItsBoundsOverAHundredDays)
{
    openPlu();
    fill(1, 100);
    for (int d = 0; d < 100; ++d) {
        taf->PluT.setCurrentRow(d);
        taf->PluT.edit();
        taf->PluTar->setAsFloat(d);
        taf->PluT.post();
        ASSERT_TRUE(backupTable(db(), BackupReason::Import, day(d)));
    }
    const std::vector<BackupInfo> list = listBackups(db());
    // One a day for 30 days; the newest 20 are among them.
    ASSERT_EQ(list.size(), 30u);
    EXPECT_EQ(list.front().time, day(99));
    EXPECT_EQ(list.back().time, day(70));
    qint64 total = 0;
    for (const BackupInfo& b : list)
        total += b.size;
    EXPECT_LE(total, kMaxTotalBytes);
    // Only our copies: no temporaries are left in the folder.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden).size(), 30);
}

TEST_F(BackupsTest, NoTableNoBackup)
{
    EXPECT_FALSE(backupTable(db(), BackupReason::Import));
    EXPECT_FALSE(QFileInfo::exists(folder()));
    EXPECT_TRUE(listBackups(db()).empty());
}

} // namespace
