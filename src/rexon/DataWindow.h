#pragma once
// The data frames of a session on their way: a sliding window of numbered frames, the
// acknowledgements that free it, fast and timed retransmission, and the frame size that
// follows what the line loses. See docs/protocol.md, "Sequence numbers".
#include "protocol/Frame.h"
#include "protocol/Messages.h"
#include "rexon/WaitPolicy.h"

#include <QString>

#include <deque>
#include <vector>

namespace rexon {

struct Progress;
struct Summary;

class DataWindow {
public:
    // Where the frames go: the session's port, which knows when its bytes have left.
    class Port {
    public:
        virtual void sendBytes(const protocol::Bytes& wire) = 0;
        virtual Clock::time_point lineFreeAt() const = 0;

    protected:
        ~Port() = default;
    };

    DataWindow(Port& port, WaitPolicy& wait, Progress& progress, Summary& summary, const QString& portLabel)
        : port_(port), wait_(wait), progress_(progress), summary_(summary), portLabel_(portLabel)
    {}

    // A new session: numbering starts again.
    void reset();
    // Another frame may go out now (paced: the port's queue is short too); roomAt: when it
    // may (never while the window is full).
    bool hasRoom(size_t maxInflightBytes, bool paced = true) const;
    Clock::time_point roomAt(size_t maxInflightBytes) const;
    size_t payloadRoom() const { return maxPayload_ - 1; }
    // Sends the next frame with these stream bytes; records and upserts are the operations it
    // completes.
    void send(protocol::Bytes data, int records, int upserts);
    bool empty() const { return frames_.empty(); }
    size_t unackedBytes() const;
    // When every unacknowledged frame's answer is overdue (none: never).
    Clock::time_point answersDue() const;
    // An acknowledgement of this session: frees what it covers, sends at once what it shows
    // lost. Throws Failure when a frame was sent too often. timed: it answers a data frame
    // (not a status request), so it tells the register's turnaround.
    void apply(const protocol::Ack& a, uint16_t session, bool timed = true);
    // After a status answer: sends again what is still missing and overdue.
    void resendOverdue();
    uint32_t framesSent() const { return framesSent_; }

private:
    struct InFlight {
        uint8_t seq = 0;
        protocol::Bytes data; // the stream bytes it carries
        protocol::Bytes wire; // sent whole
        int records = 0;
        int upserts = 0; // of the records, those sent (not deleted)
        Clock::time_point deadline;
        Clock::time_point sentAt;
        int wireMs = 0; // line time of what was ahead of it, itself and its ack
        uint64_t txOrder = 0;
        // Each sending's order and the earliest moment its acknowledgement can be back: an
        // acknowledgement that comes sooner answers an earlier copy.
        std::vector<std::pair<uint64_t, Clock::time_point>> sendings;
        int tries = 0;
        bool acked = false;
    };

    void transmit(InFlight& f);
    void shrink();

    Port& port_;
    WaitPolicy& wait_;
    Progress& progress_;
    Summary& summary_;
    const QString& portLabel_;
    std::deque<InFlight> frames_;
    uint8_t nextSeq_ = 0;
    uint64_t txCounter_ = 0;
    size_t maxPayload_ = protocol::kMaxPayload;
    int cleanStreak_ = 0;
    uint32_t framesSent_ = 0;
};

} // namespace rexon
