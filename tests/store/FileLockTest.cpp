// The tables' folder lock: held until the last nested holder lets go, waited for while another
// holder has it, refused with a message when that one hangs; and the leftovers it clears.
#include "store/FileLock.h"

#include "common/Errors.h"
#include "common/OsLock.h"

#include "TempDir.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using Clock = std::chrono::steady_clock;

namespace {

// Whether another holder (a handle of its own, as another process has) could take the lock now.
bool lockIsFree(const QString& folder)
{
    common::OsFolderLock probe;
    return probe.tryLock(folder);
}

} // namespace

TEST(FileLock, NestedHoldersHowEverSpeltShareOneLockReleasedByTheLast)
{
    testsupport::TempWorkDir wd;
    const QString folder = QDir::currentPath();
    ASSERT_TRUE(lockIsFree(folder));
    {
        store::DirLock outer(folder);
        EXPECT_FALSE(lockIsFree(folder));
        {
            // Already held by this process: taken at once, however the folder is written.
            const auto start = Clock::now();
            store::DirLock relative(QStringLiteral("."));
            store::DirLock dotted(folder + QStringLiteral("/./"));
            EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
        }
        EXPECT_FALSE(lockIsFree(folder));
    }
    EXPECT_TRUE(lockIsFree(folder));
    // Taken again afresh.
    {
        store::DirLock again(folder);
        EXPECT_FALSE(lockIsFree(folder));
    }
    EXPECT_TRUE(lockIsFree(folder));
}

TEST(FileLock, AnotherHoldersLockIsWaitedForThenRefusedWithAMessage)
{
    testsupport::TempWorkDir wd;
    const QString folder = QDir::currentPath();
    {
        // Another copy writing for a moment: waited for.
        auto other = std::make_unique<common::OsFolderLock>();
        ASSERT_TRUE(other->tryLock(folder));
        std::thread release([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            other->unlock();
        });
        const auto start = Clock::now();
        {
            store::DirLock lock(folder);
            EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(250));
            EXPECT_FALSE(lockIsFree(folder));
        }
        release.join();
        EXPECT_TRUE(lockIsFree(folder));
    }
    // Another copy that hangs holding it: a message after a bounded wait, not a frozen window.
    common::OsFolderLock hung;
    ASSERT_TRUE(hung.tryLock(folder));
    const auto start = Clock::now();
    try {
        store::DirLock lock(folder);
        ADD_FAILURE() << "taken while another holds it";
    } catch (const common::DatabaseError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("A PLU táblát egy másik program használja (írja). "
                                           "Próbálja újra néhány másodperc múlva."));
    }
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
    // The failed attempt left nothing behind: once free, it is taken for real.
    hung.unlock();
    {
        store::DirLock lock(folder);
        EXPECT_FALSE(lockIsFree(folder));
    }
    EXPECT_TRUE(lockIsFree(folder));
}

TEST(FileLock, LeftoverTemporariesAreRemovedByNameAndAgeAndNamed)
{
    testsupport::TempWorkDir wd;
    QDir().mkdir(QStringLiteral("MENTESEK"));
    const QStringList files = {QStringLiteral(".PLU.db.tmpAb12Cd"), QStringLiteral(".plu.px.tmp000000"),
                               QStringLiteral(".ARU.db.tmpAb12Cd"), QStringLiteral(".LOG.TXT.tmpqwerty"),
                               QStringLiteral("MENTESEK/.X.MNT.tmpzzzzzz"), QStringLiteral(".UJ.TXT.tmpyoung1")};
    const QDateTime longAgo = QDateTime::currentDateTime().addSecs(-3600);
    for (const QString& f : files) {
        testsupport::writeAll(f, "x");
        if (!f.contains(QStringLiteral("young"))) {
            QFile file(f);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(longAgo, QFileDevice::FileModificationTime));
        }
    }
    // The tables' own, in any letter case, of the tables named only.
    QStringList tables = store::removeStaleTemporaries(QDir::currentPath(), {QStringLiteral("PLU")});
    tables.sort();
    EXPECT_EQ(tables, (QStringList{QStringLiteral(".PLU.db.tmpAb12Cd"), QStringLiteral(".plu.px.tmp000000")}));
    // Every replace's, old enough, in the folder and the subfolders named (a missing one skipped).
    QStringList removed = store::removeStaleReplaceTemporaries(
        QDir::currentPath(), {QStringLiteral("MENTESEK"), QStringLiteral("NINCS")}, std::chrono::minutes(10));
    removed.sort();
    EXPECT_EQ(removed, (QStringList{QStringLiteral(".ARU.db.tmpAb12Cd"), QStringLiteral(".LOG.TXT.tmpqwerty"),
                                    QStringLiteral("MENTESEK/.X.MNT.tmpzzzzzz")}));
    QStringList left = QDir().entryList(QDir::Files | QDir::Hidden | QDir::System);
    left.removeAll(QStringLiteral("PLUFELT.LCK")); // Windows' folder lock, which stays
    EXPECT_EQ(left, QStringList{QStringLiteral(".UJ.TXT.tmpyoung1")});
    EXPECT_TRUE(QDir(QStringLiteral("MENTESEK")).isEmpty(QDir::Files | QDir::Hidden | QDir::System));
    EXPECT_TRUE(lockIsFree(QDir::currentPath()));
}
