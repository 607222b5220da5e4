// The judgement at a phase's deadline: silence only when nothing came for a silence's time.
#include "rexon/WaitPolicy.h"
#include "rexon/FailureTexts.h"

#include <gtest/gtest.h>

using rexon::Clock;
using rexon::Heard;
using rexon::Situation;

TEST(WaitPolicy, APhaseDeadlineCallsOnlyASilentRegisterSilent)
{
    const QString port = QStringLiteral("COM1, 9600");
    const auto now = Clock::now();
    struct Case {
        const char* what;
        Heard atWait, atDeadline;
        Situation expected;
    };
    const Heard never{};
    const Case cases[] = {
        {"never a byte", never, never, Situation::NoAnswer},
        {"answered long ago, nothing since",
         {500, 0, now - std::chrono::seconds(5)},
         {500, 0, now - std::chrono::seconds(5)},
         Situation::NoAnswer},
        // It answered half a second ago, just not this wait's request: it is there.
        {"answered a moment ago",
         {500, 0, now - std::chrono::milliseconds(500)},
         {500, 0, now - std::chrono::milliseconds(500)},
         Situation::AnswersAmiss},
        {"good frames during the wait",
         {500, 0, now - std::chrono::seconds(5)},
         {900, 0, now},
         Situation::AnswersAmiss},
        {"bytes that fit no frame",
         {500, 0, now - std::chrono::seconds(5)},
         {900, 300, now},
         Situation::NoisyLine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rexon::WaitPolicy policy(9600);
        policy.startPhase(0, never);
        rexon::Waiting w = policy.startWaiting(c.atWait);
        try {
            policy.overdue(w, c.atDeadline, port);
            ADD_FAILURE() << "no failure";
        } catch (const rexon::Failure& f) {
            const rexon::Failure expected = rexon::failure(c.expected, {port, QStringLiteral("10")});
            EXPECT_EQ(f.code(), expected.code());
            EXPECT_EQ(f.text(), expected.text());
        }
    }
}
