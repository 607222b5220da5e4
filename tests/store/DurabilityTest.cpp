/*
 * Checks that a PLU table survives several writers, writers killed mid-work and altered bytes in
 * its file. Writers run as forked children that build their own TaF on the same folder; spawn
 * turns their outcome into an exit status and waitFor hands it to the parent. The parent then
 * opens the table again and compares the keys from walkKeys with those that must be there.
 */
#include "StoreFixture.h"

#include "common/Errors.h"

#include <QDir>
#include <QFile>

#include <numeric>
#include <random>
#include <set>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace storetest;

namespace {

class DurabilityTest : public StoreTest {};

// Runs body in a child process; the child's outcome is its exit status (0 = success).
template <typename F>
pid_t spawn(F&& body)
{
    // The child must end in _exit: if it returned, it would carry on with the parent's test and
    // its teardown.
    const pid_t pid = ::fork();
    if (pid == 0) {
        int rc = 0;
        try {
            rc = body() ? 0 : 3;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "child: %s\n", e.what());
            rc = 2;
        }
        ::_exit(rc);
    }
    return pid;
}

// Gives the exit code, or the signal number negated: a body returning false gives 3, an exception
// 2, a SIGKILL -9.
int waitFor(pid_t pid)
{
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

} // namespace

TEST_F(DurabilityTest, TwoProcessesPostingInterleavedLoseNothing)
{
    openPlu();
    taf->PluT.close();
    const int perWriter = 60;
    auto writer = [&](int parity) {
        return spawn([=] {
            store::TaF t;
            t.Letrehoz(t.PluT, QStringLiteral("PLU"), QString());
            t.PluT.open(); // opened once: every later post must merge the other's records
            // Writer 0 posts 1, 3, ... 119 and writer 1 posts 2, 4, ... 120, so no key collides
            // and a gap betrays a lost record.
            for (int i = 0; i < perWriter; ++i)
                addPlu(t, {2 * i + parity + 1, QStringLiteral("p%1").arg(parity), i});
            return true;
        });
    };
    const pid_t a = writer(0);
    const pid_t b = writer(1);
    ASSERT_EQ(waitFor(a), 0);
    ASSERT_EQ(waitFor(b), 0);
    taf->PluT.open();
    std::vector<qint32> expected(2 * perWriter);
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(walkKeys(taf->PluT), expected);
}

TEST_F(DurabilityTest, ConflictsWithAnotherCopyGiveClearErrors)
{
    openPlu();
    addPlu(*taf, {1, QStringLiteral("egy"), 1});
    addPlu(*taf, {2, QStringLiteral("kettő"), 2});
    store::TaF other;
    other.Letrehoz(other.PluT, QStringLiteral("PLU"), QString());
    other.PluT.open();
    // The file loses record 2 and gains 3 while taf still holds 1 and 2 in memory.
    other.PluT.findKey(QStringLiteral("2"));
    other.PluT.del();
    addPlu(other, {3, QStringLiteral("másik"), 3});

    store::Table& t = taf->PluT;
    t.findKey(QStringLiteral("2")); // still in our memory
    t.edit();
    taf->PluTnev->setAsString(QStringLiteral("átírva"));
    // Record 2 is gone from the file, so the edit has nothing to replace. The table stays in Edit
    // until cancel gives the change up.
    EXPECT_THROW(t.post(), common::DatabaseError);
    EXPECT_EQ(t.state(), store::Table::State::Edit);
    t.cancel();
    EXPECT_EQ(walkKeys(t), (std::vector<qint32>{1, 3})); // the fresh records were taken over

    // Both copies insert key 4 and the other posts first, so the clash shows only when this post
    // meets the file's present contents.
    t.append();
    taf->PluTPluSz->setAsFloat(4);
    other.PluT.append();
    other.PluTPluSz->setAsFloat(4);
    other.PluT.post();
    try {
        t.post();
        ADD_FAILURE() << "no key violation";
    } catch (const common::DatabaseError& e) {
        EXPECT_STREQ(e.what(), "Key violation");
    }
    EXPECT_EQ(t.state(), store::Table::State::Insert);
}

TEST_F(DurabilityTest, WriterKilledAtRandomInstantsLeavesAWholeTable)
{
    openPlu();
    std::vector<paradox::Record> base;
    for (int k = 1; k <= 2000; ++k)
        base.push_back({k, QStringLiteral("alap %1").arg(k), 1, 1, std::monostate{}, 10.0, 0});
    taf->PluT.upsertMany(base, true);
    taf->PluT.close();

    std::mt19937 rng(11);
    int next = 10001; // keys posted by the writers, in ascending order
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        // Captured by value, so each child carries on from the first key not yet in the table.
        const int startKey = next;
        const pid_t pid = spawn([=] {
            store::TaF t;
            t.Letrehoz(t.PluT, QStringLiteral("PLU"), QString());
            t.PluT.open();
            for (int k = startKey;; ++k)
                addPlu(t, {k, QStringLiteral("új %1").arg(k), k});
            return true;
        });
        ::usleep(std::uniform_int_distribution<int>(0, 60000)(rng));
        ::kill(pid, SIGKILL);
        // The child's loop has no end, so any other status means that it failed by itself before
        // the kill.
        ASSERT_EQ(waitFor(pid), -SIGKILL);

        taf->PluT.open();
        const std::vector<qint32> keys = walkKeys(taf->PluT);
        ASSERT_GE(keys.size(), 2000u);
        // The base records, then an unbroken run of the posted keys: every post is all or nothing.
        for (int k = 0; k < 2000; ++k)
            ASSERT_EQ(keys[static_cast<std::size_t>(k)], k + 1);
        for (std::size_t i = 2000; i < keys.size(); ++i)
            ASSERT_EQ(keys[i], 10001 + static_cast<int>(i) - 2000);
        // With 2007 keys found, 7 were posted, the last being 10007, and the next round starts at
        // 10008.
        next = 10001 + static_cast<int>(keys.size()) - 2000;
        taf->PluT.close();
    }
    // Whatever temporaries the kills left, the next start-up removes them.
    taf->FormCreate();
    EXPECT_EQ(QDir(dir->path()).entryList({QStringLiteral("*.tmp*")}, QDir::Files | QDir::Hidden),
              QStringList());
}

TEST_F(DurabilityTest, DamagedFileFailsOpenWithAnError)
{
    openPlu();
    for (int k = 1; k <= 300; ++k)
        addPlu(*taf, {k, QStringLiteral("név %1").arg(k), k});
    taf->PluT.close();
    const QByteArray good = testsupport::readAll(dir->file(QStringLiteral("PLU.db")));
    std::mt19937 rng(5);
    int refused = 0;
    for (int round = 0; round < 200; ++round) {
        QByteArray bad = good;
        // Every fourth round cuts off at least one byte; the others overwrite one to three bytes
        // near the start, where the remainder keeps the offset inside the file.
        if (round % 4 == 0) {
            bad.truncate(std::uniform_int_distribution<int>(0, static_cast<int>(good.size()) - 1)(rng));
        } else {
            for (int i = 0; i < 1 + round % 3; ++i)
                bad[std::uniform_int_distribution<int>(0, 0x800 + 64)(rng) % bad.size()] =
                    static_cast<char>(rng());
        }
        testsupport::writeAll(dir->file(QStringLiteral("PLU.db")), bad);
        try {
            // Opening may succeed, as a random byte can equal the old one or go unnoticed. Only a
            // common::Error is accepted as a refusal; another exception fails the test.
            taf->PluT.open();
            taf->PluT.close();
        } catch (const common::Error& e) {
            ++refused;
            EXPECT_FALSE(std::string(e.what()).empty());
            EXPECT_FALSE(taf->PluT.active());
        }
    }
    // 200 rounds hold 50 truncations, so passing also takes at least one refusal of overwritten
    // bytes.
    EXPECT_GT(refused, 50); // truncations at least are refused
}
