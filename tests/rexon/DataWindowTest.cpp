// The data frames' deadlines and retransmissions against a port that lets bytes leave at the
// line's speed.
#include "rexon/DataWindow.h"
#include "rexon/HostSession.h"

#include <gtest/gtest.h>

#include <thread>

using namespace protocol;
using rexon::Clock;

namespace {

class PacedPort : public rexon::DataWindow::Port {
public:
    explicit PacedPort(uint32_t baud) : timing_(baud) {}

    void sendBytes(const Bytes& wire) override
    {
        freeAt = std::max(freeAt, Clock::now())
            + std::chrono::microseconds(int64_t(double(wire.size()) * timing_.byteMs() * 1000));
        receiver_.feed(wire.data(), wire.size());
        while (auto f = receiver_.next())
            seqs.push_back(f->seq);
    }
    Clock::time_point lineFreeAt() const override { return freeAt; }

    Clock::time_point freeAt = Clock::now();
    std::vector<uint8_t> seqs; // of every data frame sent, pieces each on their own

private:
    LineTiming timing_;
    FrameReceiver receiver_;
};

struct Fixture {
    explicit Fixture(uint32_t baud) : port(baud), wait(baud), window(port, wait, progress, summary, label) {}

    Ack ack(uint8_t next, uint32_t sack = 0) const
    {
        Ack a;
        a.session = 7;
        a.nextSeq = next;
        a.sack = sack;
        a.state = SessionState::Open;
        return a;
    }

    PacedPort port;
    rexon::WaitPolicy wait;
    rexon::Progress progress;
    rexon::Summary summary;
    QString label = QStringLiteral("COM1");
    rexon::DataWindow window;
};

} // namespace

// A frame whose answer never comes is sent again once its bytes and its answer could have
// crossed the line and the learnt turnaround has passed: a few byte times beyond the line
// time for a register that answers at once, at every speed.
TEST(DataWindow, ALostFrameIsSentAgainSoonAfterItsAnswerWasDue)
{
    struct Case {
        uint32_t baud;
        int beyondLineMs; // the most its deadline may lie beyond the moment its bytes left
    };
    const Case cases[] = {{1200, 420}, {19200, 30}, {115200, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baud);
        Fixture t(c.baud);
        // Frames answered as soon as they left teach the turnaround.
        for (uint8_t seq = 0; seq < 20; ++seq) {
            t.window.send(Bytes(4, seq), 1, 1);
            t.window.apply(t.ack(uint8_t(seq + 1)), 7);
        }
        t.port.freeAt = Clock::now(); // the line has drained
        t.window.send(Bytes(4, 20), 1, 1);
        const auto left = t.port.freeAt;
        const auto due = t.window.answersDue();
        EXPECT_GT(due, left);
        EXPECT_LE(due - left, std::chrono::milliseconds(c.beyondLineMs));

        t.window.resendOverdue();
        EXPECT_EQ(t.port.seqs.size(), 21u); // not yet due
        std::this_thread::sleep_until(due + std::chrono::milliseconds(1));
        t.window.resendOverdue();
        ASSERT_EQ(t.port.seqs.size(), 22u);
        EXPECT_EQ(t.port.seqs.back(), 20);
        EXPECT_EQ(t.summary.retransmissions, 1);
    }
}

// New frames wait while the port still holds a long queue; a frame found lost goes at once,
// ahead of them.
TEST(DataWindow, AFrameFoundLostDoesNotQueueBehindNewOnes)
{
    Fixture t(19200);
    const size_t anyBytes = 1 << 20;
    ASSERT_TRUE(t.window.hasRoom(anyBytes));
    for (uint8_t seq = 0; seq < 4; ++seq)
        t.window.send(Bytes(200, seq), 10, 10);
    // About 0.5 s of bytes in the port: the window has room, the line has not.
    EXPECT_FALSE(t.window.hasRoom(anyBytes));
    EXPECT_GT(t.window.roomAt(anyBytes), Clock::now() + std::chrono::milliseconds(300));
    EXPECT_LT(t.window.roomAt(anyBytes), t.port.freeAt);

    // Frames 1 to 3 arrived, frame 0 did not.
    t.window.apply(t.ack(0, 0b111), 7);
    // In the smaller pieces of a line that loses frames.
    ASSERT_GT(t.port.seqs.size(), 4u);
    for (size_t i = 4; i < t.port.seqs.size(); ++i)
        EXPECT_EQ(t.port.seqs[i], 0);
    EXPECT_EQ(t.summary.retransmissions, 1);
    EXPECT_EQ(t.progress.done, 30);
}
