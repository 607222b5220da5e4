#include "TestData.h"

#include "store/paradox/Paradox.h"

#include "common/Errors.h"

#include <TempDir.h>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <csignal>
#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace {

QStringList filesIn(const QString& dir)
{
    QStringList l = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    return l;
}

TEST(WriteTable, ReplacesTheTableAndRemovesStaleSecondaryIndexes)
{
    testsupport::TempWorkDir dir;
    paradox::writeTable(QStringLiteral("PLU.db"), testdata::pluFields(), 1, testdata::pluRecords(10));
    // Index files of an older engine, in other letter cases, and an unrelated table's index.
    for (const char* n : {"PLU.XG0", "plu.yg0", "PLU.X02", "Plu.Y02", "OTHER.XG0", "PLU.txt"})
        testsupport::writeAll(dir.file(QLatin1String(n)), "old");
    paradox::writeTable(QStringLiteral("PLU.db"), testdata::pluFields(), 1, testdata::pluRecords(3));

    EXPECT_EQ(filesIn(dir.path()), (QStringList{"OTHER.XG0", "PLU.PX", "PLU.db", "PLU.txt"}));
    EXPECT_EQ(paradox::readFile(dir.file("PLU.db")).records, testdata::pluRecords(3));
}

TEST(WriteTable, ExistingIndexInOtherCaseIsReplacedNotDoubled)
{
    testsupport::TempWorkDir dir;
    testsupport::writeAll(dir.file("plu.px"), "old index");
    paradox::writeTable(QStringLiteral("PLU.db"), testdata::pluFields(), 1, testdata::pluRecords(2));
    EXPECT_EQ(filesIn(dir.path()), (QStringList{"PLU.db", "plu.px"}));
    EXPECT_NE(testsupport::readAll(dir.file("plu.px")), QByteArray("old index"));
}

// An index that would not change is kept as it is; one that differs in any byte, even at the
// same size, is replaced.
TEST(WriteTable, IndexOfSameSizeButOtherBytesIsReplaced)
{
    testsupport::TempWorkDir dir;
    paradox::writeTable(QStringLiteral("PLU.db"), testdata::pluFields(), 1, testdata::pluRecords(300));
    const QByteArray px = testsupport::readAll(dir.file("PLU.PX"));
    QByteArray stale = px;
    stale[stale.size() - 100] = char(stale[stale.size() - 100] ^ 0x01);
    testsupport::writeAll(dir.file("PLU.PX"), stale);
    paradox::writeTable(QStringLiteral("PLU.db"), testdata::pluFields(), 1, testdata::pluRecords(300));
    EXPECT_EQ(testsupport::readAll(dir.file("PLU.PX")), px);

    // One record more moves a block's count: the index changes with the table.
    paradox::writeTable(QStringLiteral("PLU.db"), testdata::pluFields(), 1, testdata::pluRecords(301));
    const QByteArray grown = testsupport::readAll(dir.file("PLU.PX"));
    EXPECT_NE(grown, px);
    EXPECT_EQ(grown, paradox::serializePrimaryIndex(testsupport::readAll(dir.file("PLU.db"))));
}

// A writer that remembers the index it left on disk keeps it while it is that file; an index
// another writer put there since (a new modification time) is checked and replaced as it is
// without that memory, and a changed index is written and remembered.
TEST(WriteTable, KnownIndexIsTrustedOnlyWhileItIsTheSameFile)
{
    testsupport::TempWorkDir dir;
    const auto fields = testdata::pluFields();
    paradox::KnownIndex known;
    paradox::writeTable(QStringLiteral("PLU.db"), fields, 1, testdata::pluRecords(300), {}, &known);
    const QByteArray px = testsupport::readAll(dir.file("PLU.PX"));
    ASSERT_EQ(known.bytes, px);
    const common::FileId first = common::fileIdOf(dir.file("PLU.PX"));
    EXPECT_EQ(known.id, first);

    auto edited = testdata::pluRecords(300);
    edited[150][1] = QStringLiteral("Más név");
    paradox::writeTable(QStringLiteral("PLU.db"), fields, 1, edited, {}, &known);
    EXPECT_EQ(common::fileIdOf(dir.file("PLU.PX")), first);
    EXPECT_EQ(paradox::readFile(dir.file("PLU.db")).records, edited);

    QByteArray stale = px;
    stale[stale.size() - 100] = char(stale[stale.size() - 100] ^ 0x01);
    testsupport::writeAll(dir.file("PLU.PX"), stale);
    {
        QFile f(dir.file("PLU.PX"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            f.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    }
    paradox::writeTable(QStringLiteral("PLU.db"), fields, 1, edited, {}, &known);
    EXPECT_EQ(testsupport::readAll(dir.file("PLU.PX")), px);

    paradox::writeTable(QStringLiteral("PLU.db"), fields, 1, testdata::pluRecords(301), {}, &known);
    const QByteArray grown = testsupport::readAll(dir.file("PLU.PX"));
    EXPECT_NE(grown, px);
    EXPECT_EQ(known.bytes, grown);
    EXPECT_EQ(known.id, common::fileIdOf(dir.file("PLU.PX")));
}

// Failures: the old files stay as they were and no temporary stays behind.
TEST(WriteTable, FailureLeavesOldFilesIntact)
{
    testsupport::TempWorkDir dir;
    paradox::writeTable(QStringLiteral("PLU.db"), testdata::pluFields(), 1, testdata::pluRecords(5));
    testsupport::writeAll(dir.file("PLU.XG0"), "index");
    const QByteArray oldDb = testsupport::readAll(dir.file("PLU.db"));
    const QByteArray oldPx = testsupport::readAll(dir.file("PLU.PX"));
    const QStringList before = filesIn(dir.path());

    // A value that cannot be written.
    auto bad = testdata::pluRecords(5);
    bad[4][1] = QStringLiteral("日本");
    EXPECT_THROW(paradox::writeTable(QStringLiteral("PLU.db"), testdata::pluFields(), 1, bad),
                 common::EncodingError);

    // The disk fills up while the new .DB is written (a file size limit stands in for it; Windows
    // has no such limit, so this part runs on Linux only).
#ifndef _WIN32
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 64 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    try {
        paradox::writeTable(QStringLiteral("PLU.db"), testdata::pluFields(), 1, testdata::pluRecords(8179));
        ADD_FAILURE() << "no error";
    } catch (const common::IoError& e) {
        EXPECT_EQ(e.code(), common::IoError::DiskFull);
        EXPECT_STREQ(e.what(), "Disk full");
    }
    setrlimit(RLIMIT_FSIZE, &old);
#endif

    EXPECT_EQ(filesIn(dir.path()), before);
    EXPECT_EQ(testsupport::readAll(dir.file("PLU.db")), oldDb);
    EXPECT_EQ(testsupport::readAll(dir.file("PLU.PX")), oldPx);
}

TEST(WriteTable, MissingFolderIsAnIoError)
{
    testsupport::TempWorkDir dir;
    try {
        paradox::writeTable(QStringLiteral("nowhere/PLU.db"), testdata::pluFields(), 1, {});
        FAIL() << "no error";
    } catch (const common::IoError& e) {
        // Windows tells a missing folder (3, path not found) from a missing file (2).
        EXPECT_TRUE(e.code() == common::IoError::FileNotFound || e.code() == common::IoError::InvalidFilename)
            << e.code();
    }
    EXPECT_TRUE(filesIn(dir.path()).isEmpty());
}

} // namespace
