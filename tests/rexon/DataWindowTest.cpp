// The data window on its own: numbering, the acknowledgements' bookkeeping, what goes again
// and in which order, the frame size, and the line given up after too many tries.
#include "rexon/DataWindow.h"

#include "rexon/FailureTexts.h"
#include "rexon/HostSession.h"

#include <gtest/gtest.h>

#include <thread>

using namespace protocol;
using rexon::Clock;

namespace {

// A line that takes each byte at its speed, as the session's port does; keeps the frames it
// was given, as the register would read them.
class LineRecorder : public rexon::DataWindow::Port {
public:
    explicit LineRecorder(uint32_t baud) : timing_(baud) {}

    void sendBytes(const Bytes& wire) override
    {
        freeAt_ = std::max(freeAt_, Clock::now())
            + std::chrono::microseconds(int64_t(double(wire.size()) * timing_.byteMs() * 1000));
        wires.push_back(wire);
        receiver_.feed(wire.data(), wire.size());
        while (auto f = receiver_.next())
            frames.push_back(*f);
    }
    Clock::time_point lineFreeAt() const override { return freeAt_; }

    // The sequence numbers of the frames sent since the last call.
    std::vector<int> takeSeqs()
    {
        std::vector<int> seqs;
        for (const Frame& f : frames)
            seqs.push_back(f.seq);
        frames.clear();
        return seqs;
    }

    std::vector<Bytes> wires;
    std::vector<Frame> frames;

private:
    LineTiming timing_;
    Clock::time_point freeAt_;
    FrameReceiver receiver_;
};

Bytes streamBytes(size_t n, uint8_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(seed + i * 7);
    return b;
}

Ack ackOf(uint8_t nextSeq, uint32_t sack = 0, uint16_t session = 7)
{
    Ack a;
    a.session = session;
    a.nextSeq = nextSeq;
    a.sack = sack;
    return a;
}

class DataWindowTest : public ::testing::Test {
protected:
    // quickRegister: the register has been seen to answer at once, so frames are overdue
    // after the shortest allowance.
    explicit DataWindowTest(uint32_t baud = 115200, bool quickRegister = true) : baud(baud)
    {
        if (quickRegister)
            wait.learnTurnaround(0);
    }

    // Until every frame sent so far is overdue (their allowance no longer than slackMs): the
    // line free, an acknowledgement's time, the allowance.
    void sleepPastDeadlines(int slackMs) const
    {
        const int ackMs = LineTiming(baud).bytesMs(frameWireSize(32));
        std::this_thread::sleep_until(line.lineFreeAt() + std::chrono::milliseconds(ackMs + slackMs + 10));
    }

    static constexpr uint16_t kSession = 7;
    const uint32_t baud;
    LineRecorder line{baud};
    rexon::WaitPolicy wait{baud};
    rexon::Progress progress;
    rexon::Summary summary;
    const QString port = QStringLiteral("COM1, 115200");
    rexon::DataWindow window{line, wait, progress, summary, port};
};

// At 9600 baud what is queued on the line takes long enough that a test's own pauses cannot
// make a frame overdue or a copy answerable.
class DataWindowSlowLineTest : public DataWindowTest {
protected:
    DataWindowSlowLineTest() : DataWindowTest(9600, false) {}
};

} // namespace

TEST_F(DataWindowTest, FramesAreNumberedInOrderAndWrapAfter255)
{
    for (int i = 0; i < 300; ++i) {
        window.send(streamBytes(10, uint8_t(i)), 1, 1);
        window.apply(ackOf(uint8_t(i + 1)), kSession);
    }
    const std::vector<int> seqs = line.takeSeqs();
    ASSERT_EQ(seqs.size(), 300u);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(seqs[size_t(i)], i % 256) << i;
    EXPECT_TRUE(window.empty());
    EXPECT_EQ(window.framesSent(), 300u);
    EXPECT_EQ(progress.done, 300);
    EXPECT_EQ(summary.retransmissions, 0);

    // A first sending carries its stream bytes whole, after the piece byte of a single piece.
    ASSERT_EQ(line.wires.size(), 300u);
    window.send(streamBytes(50, 3), 1, 1);
    ASSERT_EQ(line.frames.size(), 1u);
    EXPECT_EQ(line.frames[0].type, FrameType::Data);
    Bytes expected{pieceByte(0, 1)};
    const Bytes data = streamBytes(50, 3);
    expected.insert(expected.end(), data.begin(), data.end());
    EXPECT_EQ(line.frames[0].payload, expected);

    // A new session numbers from 0 again.
    window.reset();
    EXPECT_TRUE(window.empty());
    EXPECT_EQ(window.framesSent(), 0u);
    line.takeSeqs();
    window.send(streamBytes(10, 1), 1, 1);
    EXPECT_EQ(line.takeSeqs(), std::vector<int>{0});
}

TEST_F(DataWindowTest, FullAtTheWindowsFramesOrAtTheByteLimitUntilAnAckFreesIt)
{
    // roomAt: when the next frame may go, never while the window is full.
    const auto full = Clock::time_point::max();
    EXPECT_TRUE(window.hasRoom(100000));
    for (int i = 0; i < kWindowFrames; ++i) {
        ASSERT_NE(window.roomAt(100000), full) << i;
        window.send(streamBytes(40, uint8_t(i)), 1, 1);
    }
    EXPECT_EQ(window.roomAt(100000), full);
    size_t wireBytes = 0;
    for (const Bytes& w : line.wires)
        wireBytes += w.size();
    EXPECT_EQ(window.unackedBytes(), wireBytes);

    window.apply(ackOf(1), kSession);
    EXPECT_NE(window.roomAt(100000), full);
    EXPECT_EQ(window.unackedBytes(), wireBytes - line.wires[0].size());
    // The bytes on their way limit it too.
    EXPECT_EQ(window.roomAt(window.unackedBytes()), full);
    EXPECT_NE(window.roomAt(window.unackedBytes() + 1), full);
}

// New frames wait while the port still holds a long queue; a frame found lost goes at once,
// ahead of them.
TEST_F(DataWindowSlowLineTest, AFrameFoundLostDoesNotQueueBehindNewOnes)
{
    const size_t anyBytes = 1 << 20;
    ASSERT_TRUE(window.hasRoom(anyBytes));
    for (int i = 0; i < 4; ++i)
        window.send(streamBytes(200, uint8_t(i)), 10, 10);
    line.takeSeqs();
    // About a second of bytes in the port: the window has room, the line has not.
    EXPECT_FALSE(window.hasRoom(anyBytes));
    EXPECT_GT(window.roomAt(anyBytes), Clock::now() + std::chrono::milliseconds(500));
    EXPECT_LT(window.roomAt(anyBytes), line.lineFreeAt());

    // Frames 1 to 3 arrived, frame 0 did not: it goes now, in the smaller pieces of a line
    // that loses frames.
    window.apply(ackOf(0, 0b111), kSession);
    const std::vector<int> again = line.takeSeqs();
    ASSERT_FALSE(again.empty());
    for (int seq : again)
        EXPECT_EQ(seq, 0);
    EXPECT_EQ(summary.retransmissions, 1);
    EXPECT_EQ(progress.done, 30);
}

TEST_F(DataWindowTest, AcknowledgementsCountEachFrameOnceAndOnlyFramesSent)
{
    // Frames carrying 3, 2 and 4 records, of which 3, 1 and 0 were sent (the rest deleted).
    window.send(streamBytes(20, 1), 3, 3);
    window.send(streamBytes(20, 2), 2, 1);
    window.send(streamBytes(20, 3), 4, 0);
    line.takeSeqs();
    struct Step {
        const char* what;
        Ack ack;
        int done, acknowledged;
        bool empty;
    };
    const Step steps[] = {
        {"another session's acknowledgement", ackOf(3, 0, kSession + 1), 0, 0, false},
        {"nothing executed yet", ackOf(0), 0, 0, false},
        {"held only frames never sent", ackOf(0, 0xfffffff8u), 0, 0, false},
        {"a sequence far ahead of anything sent", ackOf(200), 0, 0, false},
        {"the first executed", ackOf(1), 3, 3, false},
        {"the same again", ackOf(1), 3, 3, false},
        {"the third held past the gap", ackOf(1, 0b1), 7, 3, false},
        {"all executed", ackOf(3), 9, 4, true},
        {"all again", ackOf(3), 9, 4, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        window.apply(s.ack, kSession);
        EXPECT_EQ(progress.done, s.done);
        EXPECT_EQ(summary.acknowledged, s.acknowledged);
        EXPECT_EQ(window.empty(), s.empty);
    }
    // The third frame held past the gap made the second one lost: it went again, only it.
    EXPECT_EQ(line.takeSeqs(), std::vector<int>{1});
    EXPECT_EQ(summary.retransmissions, 1);
}

TEST_F(DataWindowSlowLineTest, AFrameHeldPastAGapSendsTheMissingOnesAgainOldestFirst)
{
    for (int i = 0; i < 5; ++i)
        window.send(streamBytes(30, uint8_t(i)), 1, 1);
    const Bytes firstOfSeq1 = line.wires[1];
    line.takeSeqs();
    line.wires.clear();

    // Frame 3 arrived, 0..2 did not; 4 is still on its way.
    window.apply(ackOf(0, 1u << 2), kSession);
    EXPECT_EQ(line.takeSeqs(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(summary.retransmissions, 3);
    // Small enough for the smaller frame size: sent again as it was.
    ASSERT_EQ(line.wires.size(), 3u);
    EXPECT_EQ(line.wires[1], firstOfSeq1);

    // An answer sooner than the copies sent again could be answered answers the first
    // copies: frame 4, sent between them, is not lost.
    window.apply(ackOf(3), kSession);
    EXPECT_TRUE(line.takeSeqs().empty());
    EXPECT_EQ(progress.done, 4);
    EXPECT_FALSE(window.empty());
    window.apply(ackOf(5), kSession);
    EXPECT_TRUE(window.empty());
    EXPECT_EQ(progress.done, 5);
}

TEST_F(DataWindowTest, AnAnswerAfterACopyCouldBeBackMakesFramesSentBeforeThatCopyLost)
{
    window.send(streamBytes(30, 0), 1, 1);
    window.send(streamBytes(30, 1), 1, 1);
    window.send(streamBytes(30, 2), 1, 1);
    window.apply(ackOf(0, 0b10), kSession); // 2 held: 0 and 1 go again
    line.takeSeqs();
    // Long enough for the copy of 1 to be answered: its answer tells that 0's copy, sent
    // before it, was lost again.
    std::this_thread::sleep_until(line.lineFreeAt() + std::chrono::milliseconds(20));
    window.apply(ackOf(0, 0b11), kSession);
    EXPECT_EQ(line.takeSeqs(), std::vector<int>{0});
    EXPECT_EQ(summary.retransmissions, 3);
}

TEST_F(DataWindowSlowLineTest, OnlyOverdueUnacknowledgedFramesGoAgain)
{
    for (int i = 0; i < 4; ++i)
        window.send(streamBytes(30, uint8_t(i)), 1, 1);
    line.takeSeqs();
    // Not yet overdue: nothing goes.
    window.resendOverdue();
    EXPECT_TRUE(line.takeSeqs().empty());

    window.apply(ackOf(0, 0b10), kSession); // 2 held; 0 and 1 go again at once
    EXPECT_EQ(line.takeSeqs(), (std::vector<int>{0, 1}));
    sleepPastDeadlines(LineTiming::kTurnaroundMs);
    window.resendOverdue();
    EXPECT_EQ(line.takeSeqs(), (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(summary.retransmissions, 5);
}

TEST_F(DataWindowTest, LossesShrinkTheFrameSizeAndCleanAcknowledgementsGrowItBack)
{
    const size_t largest = kMaxPayload - 1;
    EXPECT_EQ(window.payloadRoom(), largest);
    for (int i = 0; i < kWindowFrames; ++i)
        window.send(streamBytes(20, uint8_t(i)), 1, 1);
    sleepPastDeadlines(wait.slackMs());
    window.resendOverdue(); // a window of losses at once: the smallest size
    const size_t smallest = window.payloadRoom();
    EXPECT_LT(smallest, largest / 4);
    EXPECT_GT(smallest, 16u);
    window.apply(ackOf(kWindowFrames), kSession);
    ASSERT_TRUE(window.empty());
    line.takeSeqs();

    // Sixteen frames acknowledged on their first sending: a step larger, never past the largest.
    size_t room = smallest;
    for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < 16; ++i) {
            window.send(streamBytes(20, uint8_t(i)), 1, 1);
            window.apply(ackOf(uint8_t(window.framesSent())), kSession);
        }
        EXPECT_GT(window.payloadRoom(), std::min(room, largest - 1));
        room = window.payloadRoom();
        EXPECT_LE(room, largest);
    }
    EXPECT_EQ(room, largest);
}

TEST_F(DataWindowTest, AFrameLostAgainGoesInSmallerPiecesThenTheLineIsGivenUp)
{
    const Bytes data = streamBytes(200, 9);
    window.send(data, 5, 5);
    line.takeSeqs();
    int tries = 1;
    size_t lastPieces = 1;
    try {
        for (; tries < 100; ++tries) {
            sleepPastDeadlines(wait.slackMs());
            window.resendOverdue();
            // The pieces of one sending join to the frame's stream bytes.
            ASSERT_FALSE(line.frames.empty());
            const size_t pieces = line.frames.size();
            Bytes joined;
            for (size_t i = 0; i < pieces; ++i) {
                const Frame& f = line.frames[i];
                EXPECT_EQ(f.seq, 0);
                ASSERT_FALSE(f.payload.empty());
                EXPECT_EQ(f.payload[0], pieceByte(int(i), int(pieces)));
                EXPECT_LE(f.payload.size(), window.payloadRoom() + 1);
                joined.insert(joined.end(), f.payload.begin() + 1, f.payload.end());
            }
            EXPECT_EQ(joined, data);
            EXPECT_GE(pieces, lastPieces);
            lastPieces = pieces;
            line.frames.clear();
        }
        FAIL() << "never given up";
    } catch (const rexon::Failure& f) {
        const rexon::Failure expected = rexon::failure(rexon::Situation::TooNoisy, {port});
        EXPECT_EQ(f.code(), expected.code());
        EXPECT_EQ(f.text(), expected.text());
    }
    EXPECT_EQ(tries, 16);
    EXPECT_GT(lastPieces, 2u);
    EXPECT_EQ(summary.retransmissions, 15);
    EXPECT_EQ(progress.done, 0);
}

// A frame whose answer never comes is sent again once its bytes and its answer could have
// crossed the line and the learnt turnaround has passed: for a register that answers at once,
// a few byte times beyond the line time, at every speed.
TEST(DataWindowSpeeds, ALostFrameIsSentAgainSoonAfterItsAnswerWasDue)
{
    struct Case {
        uint32_t baud;
        int beyondLineMs; // the most its deadline may lie beyond the moment its bytes left
    };
    const Case cases[] = {{1200, 420}, {19200, 30}, {115200, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baud);
        LineRecorder line(c.baud);
        rexon::WaitPolicy wait(c.baud);
        rexon::Progress progress;
        rexon::Summary summary;
        const QString port = QStringLiteral("COM1");
        rexon::DataWindow window(line, wait, progress, summary, port);
        for (int i = 0; i < 20; ++i)
            wait.learnTurnaround(0.3);

        window.send(streamBytes(4, 1), 1, 1);
        const auto left = line.lineFreeAt();
        const auto due = window.answersDue();
        EXPECT_GT(due, left);
        EXPECT_LE(due - left, std::chrono::milliseconds(c.beyondLineMs));

        line.takeSeqs();
        window.resendOverdue();
        EXPECT_TRUE(line.takeSeqs().empty()); // not yet due
        std::this_thread::sleep_until(due + std::chrono::milliseconds(1));
        window.resendOverdue();
        EXPECT_EQ(line.takeSeqs(), std::vector<int>{0});
        EXPECT_EQ(summary.retransmissions, 1);
    }
}

// Any answer tells about every frame sent before the one it answers: the host asks only when
// the last frame's answer is late too.
TEST_F(DataWindowTest, TheWindowIsOverdueOnlyWhenTheLastAnswerIsLate)
{
    EXPECT_EQ(window.answersDue(), Clock::time_point::max());
    window.send(streamBytes(30, 0), 1, 1);
    const auto first = window.answersDue();
    window.send(streamBytes(30, 1), 1, 1);
    const auto both = window.answersDue();
    EXPECT_GT(both, first);
    window.apply(ackOf(2), kSession);
    EXPECT_EQ(window.answersDue(), Clock::time_point::max());
}
