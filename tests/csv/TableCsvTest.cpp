// A CSV file and the table: size bounds, the backup first, a full disk, and the import's plan
// counting new, changed, unchanged and removed rows.
#include "TableCsv.h"
#include "PluCsv.h"

#include "TempDir.h"
#include "store/Backups.h"
#include "store/aU.h"

#include <QDir>

#include <csignal>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <gtest/gtest.h>

#include <tuple>

using namespace plucsv;

namespace {

QString u(const char* s)
{
    return QString::fromUtf8(s);
}

QByteArray rowsFile(int rows)
{
    QByteArray b = "PluSz;nev;afa;gyujto;EAN;ar;pd\r\n";
    for (int i = 1; i <= rows; ++i)
        b += QByteArray::number(i) + ";n;A;1;;0;0\r\n";
    return b;
}

TEST(ImportCsvFile, TooLargeFileIsRefusedUnread)
{
    testsupport::TempWorkDir dir;
    store::TaF taf;
    taf.Letrehoz(taf.PluT, u("PLU"), QString());
    taf.PluT.open();
    const QString path = dir.file(u("nagy.csv"));
    QByteArray big = rowsFile(3);
    big += QByteArray(kMaxFileBytes, '\n'); // blank lines: harmless, but too many bytes
    testsupport::writeAll(path, big);
    const ImportOutcome r = importCsvFile(taf.PluT, path, false);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.contains(u("túl nagy"))) << r.message.toStdString();
    EXPECT_EQ(taf.PluT.recordCount(), 0);

    testsupport::writeAll(path, rowsFile(3));
    EXPECT_TRUE(importCsvFile(taf.PluT, path, false).ok);
    EXPECT_EQ(taf.PluT.recordCount(), 3);
}

// Every import keeps the table as it was; a hundred of them leave a bounded folder.
TEST(ImportCsvFile, BacksUpTheTableFirst)
{
    testsupport::TempWorkDir dir;
    store::TaF taf;
    taf.Letrehoz(taf.PluT, u("PLU"), QString());
    taf.PluT.open();
    const QString path = dir.file(u("lista.csv"));
    const QString db = taf.PluT.filePath();
    QByteArray previous;
    for (int i = 1; i <= 100; ++i) {
        testsupport::writeAll(path, rowsFile(i));
        previous = testsupport::readAll(db);
        ASSERT_TRUE(importCsvFile(taf.PluT, path, false).ok) << i;
    }
    const std::vector<store::BackupInfo> list = store::listBackups(db);
    ASSERT_EQ(list.size(), std::size_t(store::kKeepNewest));
    EXPECT_EQ(list.front().reason, store::BackupReason::Import);
    EXPECT_EQ(list.front().recordCount, 99); // the table before the last import
    EXPECT_EQ(list.back().recordCount, 80);
    // The newest copy is that table byte for byte.
    store::restoreBackup(db, list.front());
    EXPECT_EQ(testsupport::readAll(db), previous);
}

#ifndef _WIN32
// A full disk stands in as a file size limit for the duration of one call.
template <typename F>
auto withFileSizeLimit(qint64 bytes, F call)
{
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = rlim_t(bytes);
    setrlimit(RLIMIT_FSIZE, &small);
    auto result = call();
    setrlimit(RLIMIT_FSIZE, &old);
    return result;
}

// A full disk (a file size limit stands in for it) stops the import before the table is
// written, with a message that says so.
TEST(ImportCsvFile, FailedBackupStopsTheImport)
{
    testsupport::TempWorkDir dir;
    store::TaF taf;
    taf.Letrehoz(taf.PluT, u("PLU"), QString());
    taf.PluT.open();
    const QString path = dir.file(u("lista.csv"));
    testsupport::writeAll(path, rowsFile(300));
    ASSERT_TRUE(importCsvFile(taf.PluT, path, false).ok);
    const QString db = taf.PluT.filePath();
    const QByteArray dbBefore = testsupport::readAll(db);
    const QStringList filesBefore = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    const QStringList backupsBefore = QDir(store::backupFolderOf(db)).entryList(QDir::Files | QDir::Hidden);

    testsupport::writeAll(path, rowsFile(5));
    // Room for neither the copy nor the table.
    const ImportOutcome r =
        withFileSizeLimit(dbBefore.size() / 2, [&] { return importCsvFile(taf.PluT, path, true); });

    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message,
              u("A PLU tábla biztonsági mentése nem sikerült (Disk full), ezért az importálás elmaradt; "
                "a PLU tábla nem változott. Ellenőrizze a szabad helyet és a MENTESEK mappát, majd próbálja "
                "újra!"));
    EXPECT_EQ(taf.PluT.recordCount(), 300);
    EXPECT_EQ(testsupport::readAll(db), dbBefore);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), filesBefore);
    EXPECT_EQ(QDir(store::backupFolderOf(db)).entryList(QDir::Files | QDir::Hidden), backupsBefore);
}

// An export that cannot be written completely (the size limit stands in for a full disk) keeps
// the earlier export whole and says so; no temporary is left beside it.
TEST(ExportCsv, AFailedExportKeepsTheEarlierFile)
{
    testsupport::TempWorkDir dir;
    store::TaF taf;
    taf.Letrehoz(taf.PluT, u("PLU"), QString());
    taf.PluT.open();
    const QString path = dir.file(u("lista.csv"));
    testsupport::writeAll(path, rowsFile(300));
    ASSERT_TRUE(importCsvFile(taf.PluT, path, false).ok);
    const QString out = dir.file(u("ki.csv"));
    testsupport::writeAll(out, "korabbi export\r\n");
    const QStringList filesBefore = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);

    // Far less than 300 rows.
    const ExportOutcome r = withFileSizeLimit(1024, [&] { return exportCsvFile(taf.PluT, out); });

    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, u("A(z) %1 fájl nem írható: Disk full").arg(QDir::toNativeSeparators(out)));
    EXPECT_EQ(testsupport::readAll(out), QByteArray("korabbi export\r\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), filesBefore);
}
#endif

// A table of three PLUs, in the export form, so that the same bytes read back count as unchanged.
struct ShopTable {
    testsupport::TempWorkDir dir;
    store::TaF taf;
    QString path = dir.file(u("lista.csv"));

    ShopTable()
    {
        taf.Letrehoz(taf.PluT, u("PLU"), QString());
        taf.PluT.open();
        testsupport::writeAll(path, base());
        const ImportOutcome r = importCsvFile(taf.PluT, path, false);
        EXPECT_TRUE(r.ok && r.written) << r.message.toStdString();
    }
    static QByteArray base() { return header() + row1() + row2() + row3(); }
    static QByteArray header() { return "PluSz;nev;afa;gyujto;EAN;ar;pd\r\n"; }
    static QByteArray row1() { return "1;Kés;A;1;5998877665544;1500;3\r\n"; }
    static QByteArray row2() { return "2;Villa;B;2;;0;0\r\n"; }
    static QByteArray row3() { return "3;Kanál;C;12;;9999999;2\r\n"; }
};

TEST(ImportCsvFile, CountsUnchangedRowsAndWritesNothingForThem)
{
    ShopTable shop;
    const QByteArray stored = testsupport::readAll(u("PLU.db"));
    // The table exported and read back, once as the same file and once in the export form.
    const QString exported = shop.dir.file(u("ki.csv"));
    ASSERT_TRUE(exportCsvFile(shop.taf.PluT, exported).ok);
    for (const QString& path : {shop.path, exported}) {
        for (bool replace : {false, true}) {
            const ImportOutcome r = importCsvFile(shop.taf.PluT, path, replace);
            ASSERT_TRUE(r.ok) << r.message.toStdString();
            EXPECT_FALSE(r.written);
            EXPECT_EQ(
                r.message,
                replace ? u(
                    "3 PLU betöltve: 0 új, 0 módosítva, 3 változatlan, 0 törölve. A PLU tábla nem változott.")
                        : u("3 PLU betöltve: 0 új, 0 módosítva, 3 változatlan. A PLU tábla nem változott."));
        }
    }
    EXPECT_EQ(testsupport::readAll(u("PLU.db")), stored);
}

TEST(ImportCsvFile, AChangeInAnyOneFieldCountsAsChanged)
{
    struct Case {
        const char* what;
        const char* row1;
    };
    const Case cases[] = {
        {"name", "1;Kés2;A;1;5998877665544;1500;3"},
        {"name's letter case", "1;kés;A;1;5998877665544;1500;3"},
        {"VAT class", "1;Kés;B;1;5998877665544;1500;3"},
        {"department", "1;Kés;A;2;5998877665544;1500;3"},
        {"barcode", "1;Kés;A;1;5998877665545;1500;3"},
        {"barcode removed", "1;Kés;A;1;;1500;3"},
        {"price", "1;Kés;A;1;5998877665544;1501;3"},
        {"decimal places", "1;Kés;A;1;5998877665544;1500;0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShopTable shop;
        testsupport::writeAll(shop.path,
                              ShopTable::header() + c.row1 + "\r\n" + ShopTable::row2() + ShopTable::row3());
        const ImportPlan plan = planImport(shop.taf.PluT, shop.path);
        ASSERT_TRUE(plan.ok) << plan.message.toStdString();
        EXPECT_EQ(plan.changed, 1);
        EXPECT_EQ(plan.unchanged, 2);
        const ImportOutcome r = applyImport(shop.taf.PluT, plan, shop.path, false);
        EXPECT_TRUE(r.written);
        EXPECT_EQ(r.message, u("3 PLU betöltve: 0 új, 1 módosítva, 2 változatlan."));
        // Once written, the same file matches.
        EXPECT_FALSE(importCsvFile(shop.taf.PluT, shop.path, false).written);
    }
}

TEST(ImportCsvFile, PlanCountsEachWayBeforeWriting)
{
    ShopTable shop;
    const QByteArray stored = testsupport::readAll(u("PLU.db"));
    // 1 unchanged, 2 changed, 3 missing from the file, 4 and 5 new.
    testsupport::writeAll(shop.path,
                          ShopTable::header() + ShopTable::row1()
                              + "2;Villa;B;2;;10;0\r\n"
                                "4;Tál;A;1;;1;0\r\n5;Bögre;A;1;;1;0\r\n");
    const ImportPlan plan = planImport(shop.taf.PluT, shop.path);
    ASSERT_TRUE(plan.ok);
    EXPECT_EQ(plan.rowCount(), 4);
    EXPECT_EQ(std::tie(plan.added, plan.changed, plan.unchanged, plan.removedByReplace),
              std::make_tuple(2, 1, 1, 1));
    EXPECT_TRUE(plan.changesTable(false));
    EXPECT_EQ(testsupport::readAll(u("PLU.db")), stored);

    const ImportOutcome r = applyImport(shop.taf.PluT, plan, shop.path, true);
    EXPECT_EQ(r.message, u("4 PLU betöltve: 2 új, 1 módosítva, 1 változatlan, 1 törölve."));
    EXPECT_EQ(shop.taf.PluT.recordCount(), 4);

    // Only removals: merging changes nothing, replacing does.
    testsupport::writeAll(shop.path, ShopTable::header() + ShopTable::row1());
    const ImportPlan fewer = planImport(shop.taf.PluT, shop.path);
    EXPECT_FALSE(fewer.changesTable(false));
    EXPECT_TRUE(fewer.changesTable(true));
    EXPECT_EQ(fewer.removedByReplace, 3);

    // A bad file is refused by the plan, with its rows listed.
    testsupport::writeAll(shop.path, ShopTable::header() + "x;a;A;1;;1;0\r\n");
    const ImportPlan bad = planImport(shop.taf.PluT, shop.path);
    EXPECT_FALSE(bad.ok);
    EXPECT_TRUE(bad.details.startsWith(u("2. sor:"))) << bad.details.toStdString();
}

} // namespace
