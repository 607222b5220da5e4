/*
 * Runs table creation, the upgrade from the older layout and the start-up clean-up on real files.
 * A test lays down the files of some earlier state, calls FormCreate on a TaF as a program start
 * would, then compares the folder's bytes and reopens the table to read its records. FormCreate
 * leaves the table closed, so the tests open it themselves. oldRecords gives the same values at
 * each call and so serves both as the stored input and as the expected result. The interrupted
 * upgrades run in a forked child that is killed, and the parent then plays the next start.
 */
#include "StoreFixture.h"

#include "common/Errors.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cstring>
#include <functional>
#include <random>
#include <string>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace storetest;

namespace {

class aUTest : public StoreTest {
protected:
    // Without QDir::Hidden this list leaves out dot-named files on Unix, and it does not go into
    // subfolders. It is enough for clearing table files between rounds, not for checking
    // temporaries.
    QStringList files() const { return QDir(dir->path()).entryList(QDir::Files); }
};

// Values stand in the order of the older fields, PluSz, nev, afa, gyujto, EAN, ar, with no pd. The
// keys run from 1 to n, so in key order row i holds key i + 1. With n = 0 the result is empty.
std::vector<std::vector<PxValue>> oldRecords(int n)
{
    std::vector<std::vector<PxValue>> out;
    // EAN is null at multiples of 3 and ar at multiples of 4, so the nulls fall separately and
    // together. Number 3 has a null EAN and ar 30; number 4 has EAN 5990000000004 and a null ar;
    // number 12 has both null.
    for (int i = 1; i <= n; ++i)
        out.push_back({i, QStringLiteral("Termék %1 ő").arg(i), 1 + i % 5, 1 + i % 12,
                       i % 3 ? PxValue(QStringLiteral("599%1").arg(i, 10, 10, QLatin1Char('0'))) : PxValue(),
                       i % 4 ? PxValue(i * 10.0) : PxValue()});
    return out;
}

} // namespace

TEST_F(aUTest, LetrehozCreatesOnlyWhenNoTableOfAnyCaseExists)
{
    EXPECT_TRUE(taf->Letrehoz(taf->PluT, QStringLiteral("PLU"), QString()));
    // The header is read straight from the file, so these checks do not depend on the table
    // object's own open.
    const paradox::Header h = paradox::readHeaderFile(dir->file(QStringLiteral("PLU.db")));
    ASSERT_EQ(h.fields.size(), 7u);
    EXPECT_EQ(h.fields[6].name, QStringLiteral("pd"));
    EXPECT_EQ(h.keyFieldCount, 1);

    // A table whose name differs only in letter case is present: nothing is created or replaced.
    QFile::rename(dir->file(QStringLiteral("PLU.db")), dir->file(QStringLiteral("plu.DB")));
    taf->PluT.setTableName(QStringLiteral("plu"));
    taf->PluT.open();
    // A stored record makes a replaced table visible: a newly created one would be empty.
    storetest::addPlu(*taf, {1, QStringLiteral("megmarad"), 5});
    const auto before = snapshotDir(dir->path());
    // Two spellings in another case and one with the extension; each must be matched to the stored
    // plu.DB.
    for (const char* name : {"PLU", "Plu", "PLU.db"})
        EXPECT_FALSE(taf->Letrehoz(taf->PluT, QString::fromLatin1(name), QString())) << name;
    EXPECT_EQ(snapshotDir(dir->path()), before);
    EXPECT_FALSE(taf->PluT.active()); // Letrehoz closes the table object
    // No name is set again before this open, so it must still reach plu.DB after the refused
    // calls.
    taf->PluT.open();
    EXPECT_EQ(taf->PluTnev->asString(), QStringLiteral("megmarad"));
}

TEST_F(aUTest, FirstStartCreatesAnEmptyClosedTable)
{
    taf->FormCreate();
    EXPECT_TRUE(QFile::exists(dir->file(QStringLiteral("PLU.db"))));
    EXPECT_FALSE(taf->PluT.active());
    // An empty index name means the key order.
    EXPECT_EQ(taf->PluT.indexName(), QString());
    taf->PluT.open();
    EXPECT_TRUE(taf->PluT.eof());
    EXPECT_EQ(taf->PluT.recordCount(), 0);
}

TEST_F(aUTest, UpgradeCopiesOldLayoutKeepingNulls)
{
    // An empty old table must be upgraded as well as a filled one.
    for (int n : {0, 40}) {
        SCOPED_TRACE(n);
        // The previous round's object is destroyed here, before the files it worked on are
        // removed.
        taf = std::make_unique<store::TaF>();
        QFile::remove(dir->file(QStringLiteral("PLU.db")));
        QFile::remove(dir->file(QStringLiteral("PLU.PX")));
        writeWithPxlib(dir->file(QStringLiteral("PLU.db")), oldLayout(), oldRecords(n));
        // The copy is written once, whole: there is no empty copy on disk before that write.
        bool emptyCopy = true;
        // emptyCopy starts as true and only this step can clear it, so an upgrade that never
        // reports the step fails the check too.
        store::upgradeStepHook = [&](const char* step) {
            if (std::string(step) == "copy created")
                emptyCopy = QFile::exists(dir->file(QStringLiteral("iPLU.db")));
        };
        taf->FormCreate();
        // The hook holds a reference to this round's emptyCopy, so it must be cleared before that
        // variable goes out of scope.
        store::upgradeStepHook = nullptr;
        EXPECT_FALSE(emptyCopy);
        EXPECT_FALSE(QFile::exists(dir->file(QStringLiteral("iPLU.db"))));
        EXPECT_FALSE(taf->PluT.active());
        taf->PluT.open();
        ASSERT_EQ(taf->PluT.recordCount(), n);
        const auto expected = oldRecords(n);
        for (int i = 0; i < n; ++i) {
            // No index is set yet, so row i is the i-th key and lines up with expected[i].
            taf->PluT.setCurrentRow(i);
            const auto& e = expected[static_cast<std::size_t>(i)];
            EXPECT_EQ(taf->PluTPluSz->asInteger(), std::get<int>(e[0]));
            EXPECT_EQ(taf->PluTnev->asString(), std::get<QString>(e[1]));
            EXPECT_EQ(taf->PluTgyujto->asInteger(), std::get<int>(e[3]));
            EXPECT_EQ(taf->PluTEAN->isNull(), std::holds_alternative<std::monostate>(e[4]));
            EXPECT_EQ(taf->PluTar->isNull(), std::holds_alternative<std::monostate>(e[5]));
            EXPECT_TRUE(taf->PluTpd->isNull());
        }
        // Choosing the name order must work on an upgraded table too, including the empty one.
        taf->PluT.setIndexName(QStringLiteral("nevidx"));
        taf->PluT.close();
    }
}

TEST_F(aUTest, LeftoverCopyNeverBlocksTheUpgrade)
{
    // A leftover iPLU of the new layout that already holds some of the PLU numbers.
    {
        // The inner block ends the life of this object before the old PLU.db is written and the
        // upgrade starts.
        store::TaF left;
        left.Letrehoz(left.PluT, QStringLiteral("iPLU"), QString());
        left.PluT.open();
        addPlu(left, {2, QStringLiteral("régi másolat"), 1});
        addPlu(left, {99, QStringLiteral("csak a másolatban"), 1});
    }
    writeWithPxlib(dir->file(QStringLiteral("PLU.db")), oldLayout(), oldRecords(5));
    taf->FormCreate();
    taf->PluT.open();
    // Number 99 stood only in the leftover and must not come through. Number 2 stood in both, and
    // the check below wants the old table's name for it, not the leftover's.
    EXPECT_EQ(walkKeys(taf->PluT), (std::vector<qint32>{1, 2, 3, 4, 5}));
    taf->PluT.findKey(QStringLiteral("2"));
    EXPECT_EQ(taf->PluTnev->asString(), QStringLiteral("Termék 2 ő"));
    EXPECT_FALSE(QFile::exists(dir->file(QStringLiteral("iPLU.db"))));
}

TEST_F(aUTest, FailedUpgradeLeavesEveryFileAsItWas)
{
    // `make` lays down the files of the case. A null `error` accepts any text that is not empty,
    // because the message for a damaged file is not fixed here.
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"seven fields, ar of another type",
         [&] {
             writeWithPxlib(dir->file(QStringLiteral("PLU.db")),
                            {{"PluSz", 4, 4},
                             {"nev", 1, 24},
                             {"afa", 4, 4},
                             {"gyujto", 4, 4},
                             {"EAN", 1, 13},
                             {"ar", 4, 4},
                             {"pd", 4, 4}},
                            {{1, QStringLiteral("x"), 1, 1, PxValue(), 5, 0}});
         },
         "PluT: Type mismatch for field 'ar', expecting: Currency actual: Integer"},
        {"seven fields, one byte of the last name damaged",
         [&] {
             store::TaF t;
             t.Letrehoz(t.PluT, QStringLiteral("PLU"), QString());
             t.PluT.open();
             addPlu(t, {1, QStringLiteral("x"), 5});
             t.PluT.edit();
             // pd holds a value, so taking this table for the older layout and copying it without
             // pd would lose data.
             t.PluTpd->setAsInteger(3);
             t.PluT.post();
             t.PluT.close();
             QByteArray b = testsupport::readAll(dir->file(QStringLiteral("PLU.db")));
             // The length is given because the pattern contains zero bytes, at which a plain C
             // string would end. Offsets 0 to 5 are a, r, zero, p, d, zero, so at + 4 is the d and
             // the name becomes "pe".
             const qsizetype at = b.indexOf(QByteArray("ar\0pd\0", 6));
             // A failed ASSERT leaves only this lambda; the case then goes on with the undamaged
             // file.
             ASSERT_GT(at, 0);
             b[at + 4] = 'e';
             testsupport::writeAll(dir->file(QStringLiteral("PLU.db")), b);
         },
         "PluT: Field 'pd' not found"},
        {"six fields, nev of another size",
         [&] {
             auto fields = oldLayout();
             fields[1].size = 20;
             writeWithPxlib(dir->file(QStringLiteral("PLU.db")), fields,
                            {{1, QStringLiteral("x"), 1, 1, PxValue(), 5.0}});
         },
         "PluT: Size mismatch for field 'nev', expecting: 24 actual: 20"},
        {"damaged file",
         [&] {
             writeWithPxlib(dir->file(QStringLiteral("PLU.db")), oldLayout(), oldRecords(3));
             QByteArray b = testsupport::readAll(dir->file(QStringLiteral("PLU.db")));
             b.truncate(100);
             testsupport::writeAll(dir->file(QStringLiteral("PLU.db")), b);
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString& f : files())
            QFile::remove(dir->file(f));
        c.make();
        // Taken after make, so that the files it wrote count as the state to be kept.
        const auto before = snapshotDir(dir->path());
        taf = std::make_unique<store::TaF>();
        try {
            taf->FormCreate();
            // This records the failure without throwing, so the file checks below still run.
            ADD_FAILURE() << "no error";
        } catch (const common::Error& e) {
            if (c.error)
                EXPECT_STREQ(e.what(), c.error);
            else
                EXPECT_FALSE(std::string(e.what()).empty());
        }
        // The comparison covers names as well as bytes, so a copy left behind by the failed
        // attempt fails it too.
        EXPECT_EQ(snapshotDir(dir->path()), before);
        EXPECT_FALSE(taf->PluT.active());
    }
}

TEST_F(aUTest, KilledUpgradeIsFinishedByTheNextStart)
{
#ifdef _WIN32
    GTEST_SKIP() << "kills a forked upgrade: fork() has no Windows counterpart";
#else
    const int n = 800;
    // The fixed seed repeats the same delays on each run, but where the kill lands still depends
    // on the machine's speed.
    std::mt19937 rng(7);
    int killedMidway = 0;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        for (const QString& f : files())
            QFile::remove(dir->file(f));
        writeWithPxlib(dir->file(QStringLiteral("PLU.db")), oldLayout(), oldRecords(n));
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child leaves through _exit on both paths, so it never returns into the test runner
        // or runs the exit handlers it inherited.
        if (pid == 0) {
            try {
                store::TaF child;
                child.FormCreate();
            } catch (...) {
                ::_exit(2);
            }
            ::_exit(0);
        }
        ::usleep(std::uniform_int_distribution<int>(0, 40000)(rng));
        ::kill(pid, SIGKILL);
        // Waiting makes sure that the child is gone before the parent touches the files. If it had
        // already finished, the kill changes nothing and the status shows a normal exit.
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Exit code 2 means that the upgrade itself threw, which no kill explains.
        ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
        // Counts only children ended by a signal; one that finished before its delay ran out does
        // not count.
        killedMidway += WIFSIGNALED(status) ? 1 : 0;

        taf = std::make_unique<store::TaF>();
        taf->FormCreate();
        taf->PluT.open();
        // The count must be whole wherever the kill fell: before the upgrade, during it or after
        // its end.
        EXPECT_EQ(taf->PluT.recordCount(), n);
        taf->PluT.last();
        EXPECT_EQ(taf->PluTPluSz->asInteger(), n);
        taf->PluT.close();
    }
    std::printf("upgrade killed midway in %d of 12 rounds\n", killedMidway);
    // If every child had finished first, the rounds would have shown nothing about interruption.
    EXPECT_GT(killedMidway, 0);
#endif
}

namespace {

// The whole upgraded table against the records of the older one: every PLU once, in key order,
// each field's value (nulls kept, pd added empty).
void expectUpgradedRecords(store::TaF& taf, const std::vector<std::vector<PxValue>>& expected)
{
    // Expects a closed table and closes it again at the end. A failed ASSERT returns early to the
    // caller and leaves it open.
    taf.PluT.open();
    ASSERT_EQ(walkKeys(taf.PluT).size(), expected.size());
    // walkKeys has moved the cursor, so the comparison must start again from the first record.
    taf.PluT.first();
    for (const auto& e : expected) {
        ASSERT_FALSE(taf.PluT.eof());
        const int plu = std::get<int>(e[0]);
        SCOPED_TRACE(plu);
        EXPECT_EQ(taf.PluTPluSz->asInteger(), plu);
        EXPECT_EQ(taf.PluTnev->asString(), std::get<QString>(e[1]));
        EXPECT_EQ(taf.PluTafa->asInteger(), std::get<int>(e[2]));
        EXPECT_EQ(taf.PluTgyujto->asInteger(), std::get<int>(e[3]));
        // get_if gives null when the value holds no string, which is how a null EAN is told from a
        // stored one; ar is handled the same way below.
        if (const QString* ean = std::get_if<QString>(&e[4]))
            EXPECT_EQ(taf.PluTEAN->asString(), *ean);
        else
            EXPECT_TRUE(taf.PluTEAN->isNull());
        if (const double* ar = std::get_if<double>(&e[5]))
            EXPECT_EQ(taf.PluTar->asFloat(), *ar);
        else
            EXPECT_TRUE(taf.PluTar->isNull());
        EXPECT_TRUE(taf.PluTpd->isNull());
        taf.PluT.next();
    }
    // Eof right after the last expected record shows that no further one follows.
    EXPECT_TRUE(taf.PluT.eof());
    taf.PluT.close();
}

// The map sorts its keys by character code, so capitals come before small letters and the finished
// folder reads "PLU.PX PLU.db".
std::string fileNames(const std::map<QString, QByteArray>& snapshot)
{
    QStringList names;
    for (const auto& [name, bytes] : snapshot)
        names << name;
    return names.join(QLatin1Char(' ')).toStdString();
}

} // namespace

TEST_F(aUTest, UpgradeKilledAtEachStepIsUndoneOrFinishedByTheNextStart)
{
#ifdef _WIN32
    GTEST_SKIP() << "kills a forked upgrade: fork() has no Windows counterpart";
#else
    const auto records = oldRecords(300);
    // The older program's table: its .DB, a primary index and a secondary (name) index.
    auto writeOldTable = [&] {
        for (const QString& f : files())
            QFile::remove(dir->file(f));
        writeWithPxlib(dir->file(QStringLiteral("PLU.db")), oldLayout(), records);
        testsupport::writeAll(dir->file(QStringLiteral("PLU.PX")), "old primary index");
        testsupport::writeAll(dir->file(QStringLiteral("PLU.XG0")), "old name index");
        testsupport::writeAll(dir->file(QStringLiteral("PLU.YG0")), "old name index");
    };

    // What an upgrade that runs to its end leaves behind.
    writeOldTable();
    // The temporary TaF is destroyed at the end of this statement, before the snapshot is taken.
    store::TaF().FormCreate();
    const auto finished = snapshotDir(dir->path());
    ASSERT_EQ(fileNames(finished), "PLU.PX PLU.db");

    // `committed` tells which table PLU.db must be at that step. Renaming the copy over it is the
    // turning point: before it the old table is still in place, after it the new one is.
    struct Step {
        const char* name;
        bool committed;
    };
    const Step steps[] = {
        {"copy created", false}, {"copy written", false}, {"indexes removed", false},
        {"DB renamed", true},    {"PX renamed", true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        writeOldTable();
        // Read before the fork, while the old table is certainly untouched.
        const QByteArray oldDb = testsupport::readAll(dir->file(QStringLiteral("PLU.db")));
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Set after the fork, so it exists only in the child's memory and the parent's own
            // upgrade below runs without it.
            store::upgradeStepHook = [&](const char* done) {
                // SIGKILL cannot be caught, so no destructor or catch block tidies up: the files
                // stay as they were at this step.
                if (std::strcmp(done, s.name) == 0)
                    ::raise(SIGKILL);
            };
            try {
                store::TaF child;
                child.FormCreate();
            } catch (...) {
                ::_exit(2);
            }
            ::_exit(0); // the step never came
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        if (!(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)) {
            ADD_FAILURE() << "the upgrade ran past the step; exit status " << status;
            // The remaining steps are still tried when one is never reached.
            continue;
        }

        // The moment of the kill: PLU.db is the old table byte for byte or the finished copy.
        EXPECT_TRUE(testsupport::readAll(dir->file(QStringLiteral("PLU.db")))
                    == (s.committed ? finished.at(QStringLiteral("PLU.db")) : oldDb));

        taf = std::make_unique<store::TaF>();
        taf->FormCreate();
        // The same files as after an uninterrupted upgrade: no iPLU, no stale index.
        const auto after = snapshotDir(dir->path());
        // The names are compared first because they make a readable message; the byte comparison
        // after it reports only true or false.
        EXPECT_EQ(fileNames(after), fileNames(finished));
        EXPECT_TRUE(after == finished);
        // `finished` came from the same upgrade code, so a value it copies wrongly would match
        // there. The comparison with the source records catches that.
        expectUpgradedRecords(*taf, records);
    }
#endif
}

TEST_F(aUTest, LeftoverIndexOfAnotherTableVersionIsOnlyRemoved)
{
    // PLU.db rewritten after a stopped upgrade: its own .PX is current, the copy's is not.
    openPlu();
    // The record makes PLU.db a table with content of its own, which the start must leave alone.
    addPlu(*taf, {7, QStringLiteral("marad"), 120.0});
    taf->PluT.close();
    // Only the copy's index is there, with no iPLU.db beside it, so there is no copy to finish.
    testsupport::writeAll(dir->file(QStringLiteral("iPLU.PX")), "index of an older version");
    const auto before = snapshotDir(dir->path());
    taf = std::make_unique<store::TaF>();
    taf->FormCreate();
    auto after = snapshotDir(dir->path());
    // erase returns the number of entries removed: 0 shows that the start had already deleted the
    // file.
    EXPECT_EQ(after.erase(QStringLiteral("iPLU.PX")), 0u);
    auto expected = before;
    expected.erase(QStringLiteral("iPLU.PX"));
    EXPECT_TRUE(after == expected);
    taf->PluT.open();
    EXPECT_EQ(walkKeys(taf->PluT), std::vector<qint32>{7});
}

TEST_F(aUTest, StartUpRemovesOnlyOldTemporariesOfTheOtherFiles)
{
    // Written without the table lock: a young temporary may be another copy's write under way.
    // Every writer's kind goes: the log's, an export's, a backup's in its folder.
    const QStringList old = {QStringLiteral("FELTOLTVE.DAT.a1B2c3"),
                             QStringLiteral(".FELTOLTVE.DAT.tmpXyZ789"),
                             QStringLiteral(".konfig.txt.tmp000000"),
                             QStringLiteral(".RAPORT.TXT.tmpabcdef"),
                             QStringLiteral(".ARTICLE.TXT.tmpQWERTY"),
                             QStringLiteral(".OUT.TXT.tmp123456"),
                             QStringLiteral(".FELTOLTES.LOG.tmpAbC123"),
                             QStringLiteral(".PLU.csv.tmpabcdef"),
                             QStringLiteral("MENTESEK/.PLU-20260101-101010-000-import.MNT.tmpq1w2e3")};
    // The same kinds of name as above, differing in age: these keep the time of their writing and
    // must stay.
    const QStringList young = {QStringLiteral("FELTOLTVE.DAT.zzzzzz"),
                               QStringLiteral(".KONFIG.TXT.tmpyoung1"),
                               QStringLiteral("MENTESEK/.PLU-20260101-101011-000-import.MNT.tmpyoung2")};
    // Old enough but not matching: no random ending, an ending of seven or five characters instead
    // of six, another base name, or no leading dot. Age alone must not get a file removed.
    const QStringList others = {QStringLiteral("FELTOLTVE.DAT.bak"),
                                QStringLiteral("FELTOLTVE.DAT.a1B2c3d"),
                                QStringLiteral(".FELTOLTVE.DAT.tmpXyZ78"),
                                QStringLiteral("RAPORT.BAK"),
                                QStringLiteral("JEGYZET.TXT.a1B2c3"),
                                QStringLiteral("jegyzet.tmpabcdef"),
                                QStringLiteral("MENTESEK/PLU-20260101-101010-000-import.MNT")};
    QDir(dir->path()).mkdir(QStringLiteral("MENTESEK"));
    // One hour back, set on the files of `old` and `others`, so that between those two lists only
    // the name decides.
    const QDateTime longAgo = QDateTime::currentDateTime().addSecs(-3600);
    for (const QString& f : old + young + others) {
        testsupport::writeAll(dir->file(f), "x");
        if (!young.contains(f)) {
            // The time can be set only through an open file.
            QFile file(dir->file(f));
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(longAgo, QFileDevice::FileModificationTime));
        }
    }
    taf->FormCreate();
    // Dot-named files are hidden on Unix and would be missed without QDir::Hidden. entryList does
    // not go into subfolders, so MENTESEK is listed separately and its names get the folder in
    // front, as in the lists above.
    QStringList left = QDir(dir->path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& n :
         QDir(dir->file(QStringLiteral("MENTESEK"))).entryList(QDir::Files | QDir::Hidden | QDir::System))
        left << QStringLiteral("MENTESEK/") + n;
    // FormCreate made this table itself, because the folder had none.
    left.removeAll(QStringLiteral("PLU.db"));
    left.removeAll(QStringLiteral("PLU.PX"));
    left.removeAll(QStringLiteral("PLUFELT.LCK")); // Windows' folder lock, which stays
    QStringList expected = young + others;
    // The listing and the hand-written lists are in different orders, so both are sorted before
    // comparing.
    left.sort();
    expected.sort();
    EXPECT_EQ(left, expected);
}

TEST_F(aUTest, StartUpRebuildsAnIndexThatBelongsToAnotherTable)
{
    // A write stopped between its two renames: the new PLU.db beside the old PLU.PX.
    openPlu();
    for (int plu = 1; plu <= 60; ++plu)
        addPlu(*taf, {plu, QStringLiteral("Alma %1").arg(plu), 1});
    taf->PluT.close();
    // The index of the table with 60 records, kept to be put back beside the larger one.
    const QByteArray oldIndex = testsupport::readAll(dir->file(QStringLiteral("PLU.PX")));
    taf = std::make_unique<store::TaF>();
    openPlu();
    // Goes on from the stored 60 records, so the table ends with 200.
    for (int plu = 61; plu <= 200; ++plu)
        addPlu(*taf, {plu, QStringLiteral("Körte %1").arg(plu), 1});
    taf->PluT.close();
    const QByteArray index = testsupport::readAll(dir->file(QStringLiteral("PLU.PX")));
    // If both indexes were equal, putting the old one back would change nothing and the test would
    // prove nothing.
    ASSERT_NE(index, oldIndex);
    testsupport::writeAll(dir->file(QStringLiteral("PLU.PX")), oldIndex);

    taf = std::make_unique<store::TaF>();
    taf->FormCreate();
    // The rebuilt index must equal, byte for byte, the one that the last write made for these 200
    // records.
    EXPECT_EQ(testsupport::readAll(dir->file(QStringLiteral("PLU.PX"))), index);
    taf->PluT.open();
    EXPECT_EQ(taf->PluT.recordCount(), 200);
}
