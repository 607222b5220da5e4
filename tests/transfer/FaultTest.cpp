// Registers that misbehave: every upload ends within its bound, its report says what the
// register's memory file shows, and an upload after a failure leaves the register right.
#include "SimProcess.h"
#include "TempDir.h"

#include "common/Ansi.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace transfertest;
using protocol::Article;

namespace {

enum class Holds { NewList, OldList };

struct FaultCase {
    const char* name;
    QStringList options;
    int rc;
    const char* status;       // how the report's second line starts
    Holds holds;
    const char* firstLine;    // a piece of the report's first line
    double seconds;           // the upload ends within this
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class RegisterFault : public ::testing::TestWithParam<FaultCase> {
protected:
    testsupport::TempWorkDir dir;
};

// The old list on the register, then every price changed and 50 PLUs more.
std::vector<Article> newList()
{
    std::vector<Article> list = sampleArticles(350);
    for (Article& a : list)
        a.price = (a.price + 1) % 10000000u;
    return list;
}

} // namespace

TEST_P(RegisterFault, EndsInTimeTellsTheTruthAndTheNextUploadMends)
{
    const FaultCase& c = GetParam();
    const std::vector<Article> oldList = sampleArticles(300);
    const std::vector<Article> list = newList();
    writeKonfig(QStringLiteral("COM1"), QStringLiteral("115200"));
    {
        SimProcess sim(dir.path());
        writeArticles(oldList);
        ASSERT_EQ(callLibrary(), 0);
    }
    writeArticles(list);
    {
        SimProcess sim(dir.path(), c.options);
        const auto start = std::chrono::steady_clock::now();
        const int rc = callLibrary();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const QStringList report = reportLines();
        EXPECT_LT(seconds, c.seconds);
        EXPECT_EQ(rc, c.rc) << report.value(1).toStdString();
        EXPECT_TRUE(report.value(1).startsWith(QString::fromUtf8(c.status)))
            << report.value(1).toStdString();
        EXPECT_TRUE(report.value(0).contains(QString::fromUtf8(c.firstLine)))
            << report.value(0).toStdString();
        const protocol::Memory held = readRegisterMemory(sim.memoryFile());
        EXPECT_TRUE(held == byPlu(c.holds == Holds::NewList ? list : oldList));
        // Only a success may say the register stored the list.
        if (rc != 0) {
            const QString log = common::fromAnsi(testsupport::readAll(QStringLiteral("OUT.TXT")));
            EXPECT_FALSE(log.contains(QStringLiteral("elküldve, tárolva")));
        }
    }
    SimProcess healthy(dir.path());
    EXPECT_EQ(callLibrary(), 0) << reportLines().value(1).toStdString();
    EXPECT_TRUE(readRegisterMemory(healthy.memoryFile()) == byPlu(list));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RegisterFault,
    ::testing::Values(
        // Switched off and on while data arrived: one new handshake, then the upload goes on.
        FaultCase {"PowerCycleMidData", {"--power-cycle", "3"}, 0, "#0 Sikeres", Holds::NewList,
                   "küldve: 350, törölve: 0", 10},
        // Acknowledgements of another session even after a new handshake.
        FaultCase {"ForeignSession", {"--foreign-session"}, 7, "#7 A pénztárgép újraindult",
                   Holds::OldList, "küldve: 0, törölve: 0", 10},
        FaultCase {"WrongSequenceNumbers", {"--wrong-seq"}, 7,
                   "#7 A pénztárgép nem a kérdésekre válaszol", Holds::OldList, "küldve: 0", 8},
        FaultCase {"HelloAnsweredByAnAck", {"--hello-as-ack"}, 7,
                   "#7 A pénztárgép nem a kérdésekre válaszol", Holds::OldList, "küldve: 0", 8},
        // Stored, the answer lost, restarted: the next handshake shows the new memory.
        FaultCase {"CommitStoredThenRestart", {"--restart-after-commit"}, 0, "#0 Sikeres",
                   Holds::NewList, "küldve: 350, törölve: 0", 10},
        // Stored, then silence: nobody can tell, and the report says so.
        FaultCase {"CommitStoredThenSilence", {"--mute-after-commit"}, 4,
                   "#4 A pénztárgép nem válaszolt a véglegesítésre", Holds::NewList,
                   "küldve: 350 (tárolásuk bizonytalan)", 30},
        FaultCase {"CommitNeverAnswered", {"--ignore-commit"}, 7,
                   "#7 A pénztárgép nem hajtotta végre a véglegesítést", Holds::OldList,
                   "küldve: 350 (nem tárolva)", 14},
        // It stores one price wrong and would store whatever a commit claims: it never gets
        // a commit, since the digest it reports differs.
        FaultCase {"EchoingRegisterWithAWrongPrice", {"--echo-commit", "--garble-plu", "5"}, 7,
                   "#7 A pénztárgép memóriája a feltöltés után sem egyezett", Holds::OldList,
                   "(nem tárolva)", 10}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });
