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

// The allowance for the register's turnaround is learnt: a quick register on a fast line gets
// a few byte times, a slow one what it takes, and a late answer doubles it up to the bound.
TEST(WaitPolicy, TheTurnaroundAllowanceFollowsTheRegisterAndTheLine)
{
    struct Case {
        uint32_t baud;
        int quickMs; // the most a register answering at once may get
    };
    const Case cases[] = {{1200, 40}, {19200, 5}, {115200, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baud);
        rexon::WaitPolicy policy(c.baud);
        EXPECT_EQ(policy.slackMs(), 400); // before any answer
        policy.backOff();
        policy.answered(); // nothing learnt yet: what the backing off found stays
        EXPECT_EQ(policy.slackMs(), 800);
        for (int i = 0; i < 40; ++i)
            policy.learnTurnaround(0.2);
        EXPECT_GE(policy.slackMs(), 1);
        EXPECT_LE(policy.slackMs(), c.quickMs);
        for (int i = 0; i < 40; ++i)
            policy.learnTurnaround(600 + 50 * (i % 2));
        EXPECT_GE(policy.slackMs(), 650);
        EXPECT_LE(policy.slackMs(), 800);
        const int learnt = policy.slackMs();
        for (int i = 0; i < 5; ++i)
            policy.backOff();
        EXPECT_EQ(policy.slackMs(), 2000);
        // Answered after all: the losses were the line's, the register is as quick as before.
        policy.answered();
        EXPECT_EQ(policy.slackMs(), learnt);
        policy.learnTurnaround(1e6);
        EXPECT_EQ(policy.slackMs(), 2000);
    }
}
