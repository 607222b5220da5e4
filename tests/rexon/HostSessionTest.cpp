// The host's difference planning against the register in process, over a loopback line that
// counts what travels.
#include "SimProcess.h"

#include "protocol/Frame.h"
#include "register-sim/Register.h"
#include "rexon/ArticleList.h"
#include "rexon/Failure.h"
#include "rexon/HostSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>
#include <thread>

using namespace protocol;

namespace {

// Every frame the host writes is answered at once by the register.
class Loopback : public rexon::Line {
public:
    explicit Loopback(registersim::Register& r) : register_(r) {}

    bool write(const Bytes& bytes) override
    {
        receiver_.feed(bytes.data(), bytes.size());
        while (auto f = receiver_.next()) {
            ++sent[f->type];
            // What the host writes after it has read an answer starts a new turn.
            if (std::exchange(answered_, false) || turns.empty())
                turns.emplace_back();
            turns.back().push_back(f->type);
            if (lost && lost(*f))
                continue;
            const bool answer_lost = beforeAnswer && beforeAnswer(*f);
            for (const Frame& answer : register_.handle(*f)) {
                if (answer_lost)
                    continue;
                const Bytes wire = encodeFrame(answer);
                pending_.insert(pending_.end(), wire.begin(), wire.end());
            }
        }
        return true;
    }
    Bytes read(int timeoutMs) override
    {
        answered_ = answered_ || !pending_.empty();
        // Nothing is coming (an answer was lost): the wait passes as on a real line.
        if (pending_.empty() && timeoutMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeoutMs, 2)));
        return std::exchange(pending_, {});
    }

    std::map<FrameType, int> sent;
    std::vector<std::vector<FrameType>> turns;
    // Sees each frame before the register handles it; true loses the register's answer.
    std::function<bool(const Frame&)> beforeAnswer;
    // True loses the frame itself: the register never sees it.
    std::function<bool(const Frame&)> lost;

private:
    registersim::Register& register_;
    FrameReceiver receiver_;
    Bytes pending_;
    bool answered_ = false;
};

// Loses the first frame of a type, once.
std::function<bool(const Frame&)> firstOf(FrameType type)
{
    return [type, done = false](const Frame& f) mutable { return f.type == type && !std::exchange(done, true); };
}

struct Upload {
    rexon::Summary summary;
    int digestQueries = 0;
};

Upload upload(registersim::Register& r, const Memory& articles, const Memory* last = nullptr)
{
    Loopback line(r);
    rexon::Progress progress;
    // A modest nominal speed: the deadlines follow it, and this line costs CPU, not line time.
    rexon::HostSession session(line, 115200, progress);
    session.run(articles, {}, last);
    return {session.summary(), line.sent[FrameType::Digest]};
}

} // namespace

TEST(HostSession, ReuploadFromTheLastUploadAsksNoDigestsAndLeavesTheRegisterExact)
{
    const Memory full = transfertest::byPlu(transfertest::sampleArticles(8179, {300}));
    struct Case {
        const char* what;
        std::vector<uint32_t> changed, removed, added;
        int sent, deleted;
    };
    const Case cases[] = {
        {"range edges", {1, 8, 9, 128, 129, 8179}, {}, {}, 6, 0},
        {"scattered", {5, 816, 1627, 2438, 3249, 4060, 4871, 5682, 6493, 7304}, {}, {}, 10, 0},
        {"deleted run, single and first", {}, {1, 2000, 2001, 2002, 2003, 7000}, {}, 0, 6},
        {"run broken by an added PLU", {}, {298, 299, 301, 302}, {300}, 1, 4},
        {"last PLUs and everything after", {}, {8177, 8178, 8179}, {}, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        registersim::Register r({});
        upload(r, full);
        ASSERT_EQ(r.memory(), full);

        Memory next = full;
        for (uint32_t plu : c.changed)
            next.at(plu).price += 1;
        for (uint32_t plu : c.removed)
            next.erase(plu);
        for (uint32_t plu : c.added) {
            Article a = full.at(1);
            a.plu = plu;
            next[plu] = a;
        }
        const Upload u = upload(r, next, &full);
        EXPECT_EQ(r.memory(), next);
        EXPECT_TRUE(u.summary.fromLastUpload);
        EXPECT_EQ(u.digestQueries, 0);
        EXPECT_EQ(int(u.summary.sentPlus.size()), c.sent);
        EXPECT_EQ(u.summary.deleted, c.deleted);
    }
}

// With the copy of the last upload the changes and the Check go right behind the Hello, before
// the register has answered: the whole re-upload is two turns.
TEST(HostSession, AReuploadFromTheCopyTakesTwoTurns)
{
    using T = FrameType;
    const Memory full = transfertest::byPlu(transfertest::sampleArticles(8179));
    struct Case {
        const char* what;
        std::vector<uint32_t> changed;
        std::vector<std::vector<FrameType>> turns;
    };
    const Case cases[] = {
        {"ten prices", {5, 816, 1627, 2438, 3249, 4060, 4871, 5682, 6493, 7304},
         {{T::Hello, T::Data, T::Check}, {T::Commit, T::Prove}}},
        {"nothing changed", {}, {{T::Hello, T::Check}, {T::Commit, T::Prove}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        registersim::Register r({});
        upload(r, full);
        Memory next = full;
        for (uint32_t plu : c.changed)
            next.at(plu).price += 1;
        Loopback line(r);
        rexon::Progress progress;
        rexon::HostSession session(line, 115200, progress);
        session.run(next, {}, &full);
        EXPECT_EQ(r.memory(), next);
        EXPECT_EQ(line.turns, c.turns);
        EXPECT_EQ(session.summary().sentPlus.size(), c.changed.size());
        EXPECT_EQ(session.summary().acknowledged, int(c.changed.size()));
    }
}

// What went ahead of the register's answer is a guess: when a frame of it is lost, or the
// Hello had to be repeated, the upload still ends with exactly the list, committed once.
TEST(HostSession, LossesAroundTheChangesSentAheadCostTimeNeverTheList)
{
    const Memory full = transfertest::byPlu(transfertest::sampleArticles(2000));
    Memory next = full;
    for (uint32_t plu : {3u, 700u, 1999u})
        next.at(plu).price += 1;
    struct Case {
        const char* what;
        std::function<bool(const Frame&)> lost, answerLost;
        int sessions; // a repeated Hello may open the session anew behind the frames: a fresh one
    };
    const Case cases[] = {
        {"the Hello", firstOf(FrameType::Hello), {}, 2},
        {"the Hello's answer", {}, firstOf(FrameType::Hello), 2},
        {"the data frame", firstOf(FrameType::Data), {}, 1},
        {"its acknowledgement", {}, firstOf(FrameType::Data), 1},
        {"the Check's answer", {}, firstOf(FrameType::Check), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        registersim::Register r({});
        upload(r, full);
        Loopback line(r);
        line.lost = c.lost;
        line.beforeAnswer = c.answerLost;
        rexon::Progress progress;
        rexon::HostSession session(line, 115200, progress);
        EXPECT_NO_THROW(session.run(next, {}, &full));
        EXPECT_EQ(r.memory(), next);
        EXPECT_EQ(session.summary().sessions, c.sessions);
        EXPECT_EQ(session.summary().sentPlus, (std::set<uint32_t>{3, 700, 1999}));
        EXPECT_TRUE(session.summary().fromLastUpload);
        EXPECT_EQ(line.sent[FrameType::Commit], 1);
    }
}

TEST(HostSession, ALastUploadTheRegisterNoLongerHoldsIsNotTrusted)
{
    const Memory held = transfertest::byPlu(transfertest::sampleArticles(2000));
    Memory stale = held;
    stale.at(700).name = "Elsewhere"; // the register was programmed from somewhere else
    Memory next = held;
    next.at(1500).price += 5;
    next.erase(10);

    registersim::Register r({});
    upload(r, held);
    Loopback line(r);
    rexon::Progress progress;
    rexon::HostSession session(line, 115200, progress);
    session.run(next, {}, &stale);
    // The changes the copy implies went ahead of the answer that shows it stale: their
    // session is dropped for a new one, which asks for digests.
    ASSERT_GE(line.turns.size(), 2u);
    EXPECT_EQ(line.turns[0], (std::vector<FrameType>{FrameType::Hello, FrameType::Data, FrameType::Check}));
    EXPECT_EQ(line.turns[1].front(), FrameType::Hello);
    EXPECT_EQ(session.summary().sessions, 2);
    EXPECT_FALSE(session.summary().fromLastUpload);
    EXPECT_GT(line.sent[FrameType::Digest], 0);
    EXPECT_EQ(r.memory(), next);
    EXPECT_EQ(session.summary().sentPlus, std::set<uint32_t>{1500});
}

TEST(HostSession, DigestRoundsOfManyQueriesGetEveryAnswerAndMostlyChangedRangesGoWhole)
{
    const Memory held = transfertest::byPlu(transfertest::sampleArticles(8179));
    struct Case {
        const char* what;
        uint32_t every; // the price of each PLU 1 + k * every changes
        int queries; // 2 of ranges of 128, 64 of ranges of 8, one per range of 8 asked
        size_t sent;
    };
    const Case cases[] = {
        // More than 256 queries in one round, each answered once.
        {"one PLU in every other range of 8", 16, 2 + 64 + 512, 512},
        // Every range of 8 differs: each range of 128 goes whole, nothing asked below it.
        {"every price", 1, 2 + 64, 8179},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        registersim::Register r({});
        upload(r, held);
        Memory next = held;
        for (uint32_t plu = 1; plu <= 8179; plu += c.every)
            next.at(plu).price += 1;
        const Upload u = upload(r, next);
        EXPECT_EQ(r.memory(), next);
        EXPECT_EQ(u.digestQueries, c.queries);
        EXPECT_EQ(u.summary.sentPlus.size(), c.sent);
        EXPECT_EQ(u.summary.sessions, 1); // no second pass was needed
    }
}

// Once the commit is out, a cancel cannot take it back: the upload waits for the outcome and
// reports what the register did, also when the commit's answer is lost.
TEST(HostSession, ACancelAfterTheCommitWentOutWaitsForTheOutcome)
{
    const Memory list = transfertest::byPlu(transfertest::sampleArticles(300));
    for (bool answerLost : {false, true}) {
        SCOPED_TRACE(answerLost ? "answer lost" : "answered");
        registersim::Register r({});
        Loopback line(r);
        rexon::Progress progress;
        bool lostOne = false;
        line.beforeAnswer = [&](const Frame& f) {
            if (f.type != FrameType::Commit)
                return false;
            progress.cancel = true; // the user presses Mégsem now
            return answerLost && !std::exchange(lostOne, true);
        };
        rexon::HostSession session(line, 115200, progress);
        EXPECT_NO_THROW(session.run(list, {}, nullptr));
        EXPECT_EQ(r.memory(), list);
        EXPECT_EQ(session.summary().registerCount, int(list.size()));
        // A lost answer is made good by the proof right behind the commit: nothing is asked
        // again, nothing committed twice.
        EXPECT_EQ(line.sent[FrameType::Status], 0);
        EXPECT_EQ(line.sent[FrameType::Commit], 1);
    }
}

// The register's answers are in the line while the host is still busy writing (here: the
// register in process takes its time inside the write, as a loaded machine would delay the
// host): they came in time, so nothing is asked again or sent twice.
TEST(HostSession, AnswersWaitingWhileTheHostWasBusyAreNotLate)
{
    const Memory list = transfertest::byPlu(transfertest::sampleArticles(1500));
    registersim::Register r({});
    Loopback line(r);
    int slowFrames = 3;
    line.beforeAnswer = [&](const Frame& f) {
        // Longer than the first turnaround allowance, beyond any frame's line time.
        if (f.type == FrameType::Data && slowFrames-- > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
        return false;
    };
    rexon::Progress progress;
    rexon::HostSession session(line, 115200, progress);
    session.run(list, {}, nullptr);
    EXPECT_EQ(r.memory(), list);
    EXPECT_EQ(line.sent[FrameType::Status], 0);
    EXPECT_EQ(session.summary().retransmissions, 0);
    EXPECT_EQ(line.sent[FrameType::Data], int(session.summary().dataFrames));
}

// A register that falls silent in the middle of the data: the upload ends as "no answer", not
// before the register has said nothing for the silence's time (the waits after a loss are
// short, the silence is not), and within the phase's deadline. Nothing was committed.
TEST(HostSession, ARegisterFallingSilentAmidTheDataIsNoAnswerAfterTheSilenceOnly)
{
    const Memory list = transfertest::byPlu(transfertest::sampleArticles(1500));
    registersim::Register r({});
    Loopback line(r);
    int dataFrames = 0;
    line.beforeAnswer = [&](const Frame& f) {
        dataFrames += f.type == FrameType::Data ? 1 : 0;
        return dataFrames > 5;
    };
    rexon::Progress progress;
    rexon::HostSession session(line, 115200, progress);
    const auto start = std::chrono::steady_clock::now();
    try {
        session.run(list, {}, nullptr);
        ADD_FAILURE() << "no failure";
    } catch (const rexon::Failure& f) {
        EXPECT_EQ(f.code(), rexon::Code::NoAnswer) << f.text().toStdString();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(seconds, rexon::WaitPolicy::kSilenceMs / 1000.0);
    // Twelve unanswered requests took 7–16 s here, as the learnt allowance they double from
    // was small or large; the data phase's deadline (10 s plus eight times its line time)
    // bounds them.
    EXPECT_LT(seconds, 22.0);
    EXPECT_GT(line.sent[FrameType::Status], 1);
    EXPECT_EQ(line.sent[FrameType::Commit], 0);
    EXPECT_TRUE(r.memory().empty());
}
