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

// OtherList: the new list with PLU 5's price off by one.
enum class Holds { NewList, OldList, OtherList };

struct FaultCase {
    const char* name;
    QStringList options;
    int rc;
    const char* status; // how the report's second line starts
    Holds holds;
    const char* firstLine; // a piece of the report's first line
    double seconds; // the upload ends within this
    const char* logSays; // what OUT.TXT says of PLU 1, which this upload changed
};

void PrintTo(const FaultCase& c, std::ostream* os)
{
    *os << c.name;
}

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
        EXPECT_TRUE(report.value(1).startsWith(QString::fromUtf8(c.status))) << report.value(1).toStdString();
        EXPECT_TRUE(report.value(0).contains(QString::fromUtf8(c.firstLine)))
            << report.value(0).toStdString();
        const protocol::Memory held = readRegisterMemory(sim.memoryFile());
        protocol::Memory expected = byPlu(c.holds == Holds::OldList ? oldList : list);
        if (c.holds == Holds::OtherList)
            expected.at(5).price += 1;
        EXPECT_TRUE(held == expected);
        const QString log = common::fromAnsi(testsupport::readAll(QStringLiteral("OUT.TXT")));
        EXPECT_TRUE(log.contains(QStringLiteral("\n00001\t") + QString::fromUtf8(c.logSays)))
            << log.left(200).toStdString();
        // Only a success may say the register stored the list.
        if (rc != 0) {
            EXPECT_FALSE(log.contains(QStringLiteral("elküldve, tárolva")));
        }
    }
    SimProcess healthy(dir.path());
    EXPECT_EQ(callLibrary(), 0) << reportLines().value(1).toStdString();
    EXPECT_TRUE(readRegisterMemory(healthy.memoryFile()) == byPlu(list));
}

constexpr const char* kStored = "elküldve, tárolva";
constexpr const char* kNotStored = "nincs tárolva";
constexpr const char* kUnknown = "nem tudni, tárolta-e";

INSTANTIATE_TEST_SUITE_P(
    Faults, RegisterFault,
    ::testing::Values(
        // Switched off and on while data arrived: one new handshake, then the upload goes on.
        FaultCase{"PowerCycleMidData",
                  {"--power-cycle", "3"},
                  0,
                  "#0 Sikeres",
                  Holds::NewList,
                  "küldve: 350, törölve: 0",
                  10,
                  kStored},
        // Acknowledgements of another session even after a new handshake.
        FaultCase{"ForeignSession",
                  {"--foreign-session"},
                  7,
                  "#7 A pénztárgép újraindult",
                  Holds::OldList,
                  "küldve: 0, törölve: 0",
                  10,
                  kNotStored},
        FaultCase{"WrongSequenceNumbers",
                  {"--wrong-seq"},
                  7,
                  "#7 A pénztárgép nem a kérdésekre válaszol",
                  Holds::OldList,
                  "küldve: 0",
                  8,
                  kNotStored},
        FaultCase{"HelloAnsweredByAnAck",
                  {"--hello-as-ack"},
                  7,
                  "#7 A pénztárgép nem a kérdésekre válaszol",
                  Holds::OldList,
                  "küldve: 0",
                  8,
                  kNotStored},
        // Stored, the answer lost, restarted: the next handshake shows the new memory.
        FaultCase{"CommitStoredThenRestart",
                  {"--restart-after-commit"},
                  0,
                  "#0 Sikeres",
                  Holds::NewList,
                  "küldve: 350, törölve: 0",
                  10,
                  kStored},
        // Stored, then silence: nobody can tell, and the report says so.
        FaultCase{"CommitStoredThenSilence",
                  {"--mute-after-commit"},
                  4,
                  "#4 A pénztárgép nem válaszolt a véglegesítésre",
                  Holds::NewList,
                  "küldve: 350 (tárolásuk bizonytalan)",
                  30,
                  kUnknown},
        FaultCase{"CommitNeverAnswered",
                  {"--ignore-commit"},
                  7,
                  "#7 A pénztárgép nem hajtotta végre a véglegesítést",
                  Holds::OldList,
                  "küldve: 350 (nem tárolva)",
                  14,
                  kNotStored},
        // It stores one price wrong and would store whatever a commit claims: it never gets
        // a commit, since the digest it reports differs.
        FaultCase{"EchoingRegisterWithAWrongPrice",
                  {"--echo-commit", "--garble-plu", "5"},
                  7,
                  "#7 A pénztárgép memóriája a feltöltés után sem egyezett",
                  Holds::OldList,
                  "(nem tárolva)",
                  10,
                  kNotStored},
        // Says "committed" with the digest it was sent and stores nothing: the proof under a
        // fresh key shows the old list.
        FaultCase{"CommitterThatStoresNothing",
                  {"--unstored-commit"},
                  7,
                  "#7 A pénztárgép jelezte, hogy eltárolta az új PLU-kat, de",
                  Holds::OldList,
                  "küldve: 350 (nem tárolva)",
                  10,
                  kNotStored},
        // Stores right and names another digest: the proof shows the list.
        FaultCase{"CommitAnsweredWithAnotherDigest",
                  {"--wrong-commit-digest"},
                  0,
                  "#0 Sikeres",
                  Holds::NewList,
                  "küldve: 350, törölve: 0",
                  10,
                  kStored},
        // Stores one price wrong and names the right digest.
        FaultCase{"StoresSomethingElse",
                  {"--garble-stored", "5"},
                  7,
                  "#7 A pénztárgép tárolta a PLU-kat, de a tartalma eltér",
                  Holds::OtherList,
                  "küldve: 350 (a pénztárgép tárolta, de a tartalma eltér)",
                  10,
                  kUnknown},
        // Answers every request after the handshake, never with what was asked: not silent.
        FaultCase{"AnswersButNeverAsAsked",
                  {"--answer-amiss"},
                  7,
                  "#7 A pénztárgép válaszol, de nem arra, amit a feltöltő kérdez",
                  Holds::OldList,
                  "küldve: 350 (nem tárolva)",
                  25,
                  kNotStored}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });
