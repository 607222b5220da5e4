#include "rexon/DataWindow.h"

#include "rexon/FailureTexts.h"
#include "rexon/HostSession.h"

#include <algorithm>

namespace rexon {

using namespace protocol;

namespace {

constexpr int kMaxFrameTries = 16; // a data frame that fails this often: the line is unusable
constexpr size_t kMinPayload = 32;
// New frames wait in the host until the port's queue is this short, so that a frame sent
// again leaves soon instead of behind a window's worth of new ones; the margin covers the
// host's waking up late.
constexpr auto kQueueAhead = std::chrono::milliseconds(30);

} // namespace

void DataWindow::reset()
{
    frames_.clear();
    nextSeq_ = 0;
    framesSent_ = 0;
}

bool DataWindow::hasRoom(size_t maxInflightBytes, bool paced) const
{
    if (!paced)
        return int(frames_.size()) < kWindowFrames && unackedBytes() < maxInflightBytes;
    return roomAt(maxInflightBytes) <= Clock::now();
}

Clock::time_point DataWindow::roomAt(size_t maxInflightBytes) const
{
    if (int(frames_.size()) >= kWindowFrames || unackedBytes() >= maxInflightBytes)
        return Clock::time_point::max();
    return port_.lineFreeAt() - kQueueAhead;
}

size_t DataWindow::unackedBytes() const
{
    size_t n = 0;
    for (const auto& f : frames_)
        if (!f.acked)
            n += f.wire.size();
    return n;
}

// An answer to any frame tells about every frame sent before it, so a frame whose answer is
// late is found lost (or its answer lost) by the next one's; only when the last answer due
// is late too has the host to ask. On a slow line this saves a question for each loss.
Clock::time_point DataWindow::answersDue() const
{
    Clock::time_point due = Clock::time_point::min();
    bool any = false;
    for (const auto& f : frames_)
        if (!f.acked) {
            due = std::max(due, f.deadline);
            any = true;
        }
    return any ? due : Clock::time_point::max();
}

void DataWindow::send(Bytes data, int records, int upserts)
{
    InFlight f;
    f.seq = nextSeq_++;
    f.data = std::move(data);
    f.records = records;
    f.upserts = upserts;
    Bytes payload{pieceByte(0, 1)};
    payload.insert(payload.end(), f.data.begin(), f.data.end());
    f.wire = encodeFrame(Frame{FrameType::Data, f.seq, payload});
    ++framesSent_;
    frames_.push_back(std::move(f));
    transmit(frames_.back());
}

// Smaller by a quarter for each lost frame, so that what is sent again goes in smaller pieces.
void DataWindow::shrink()
{
    maxPayload_ = std::max(kMinPayload, maxPayload_ * 3 / 4);
    cleanStreak_ = 0;
}

void DataWindow::transmit(InFlight& f)
{
    f.sentAt = Clock::now();
    f.txOrder = ++txCounter_;
    ++f.tries;
    // Sent again on a line that loses frames: in pieces of the current, smaller frame size,
    // so that each piece has the better chance of getting through.
    const size_t pieceSize = maxPayload_ - 1;
    if (f.tries == 1 || f.data.size() <= pieceSize) {
        port_.sendBytes(f.wire);
    } else {
        const size_t count = std::min<size_t>(kMaxPieces, (f.data.size() + pieceSize - 1) / pieceSize);
        for (size_t i = 0; i < count; ++i) {
            Bytes payload{pieceByte(int(i), int(count))};
            payload.insert(payload.end(), f.data.begin() + ptrdiff_t(f.data.size() * i / count),
                           f.data.begin() + ptrdiff_t(f.data.size() * (i + 1) / count));
            port_.sendBytes(encodeFrame(Frame{FrameType::Data, f.seq, payload}));
        }
    }
    // It has arrived once everything written before it, copies sent again included, has
    // crossed the line; its acknowledgement follows.
    const auto answered =
        port_.lineFreeAt() + std::chrono::milliseconds(wait_.timing().bytesMs(frameWireSize(18)));
    f.wireMs = int(std::chrono::ceil<std::chrono::milliseconds>(answered - f.sentAt).count());
    f.deadline = answered + std::chrono::milliseconds(wait_.slackMs());
    f.sendings.emplace_back(f.txOrder, answered);
}

void DataWindow::apply(const Ack& a, uint16_t session, bool timed)
{
    if (a.session != session)
        return;
    uint64_t newest = 0;
    const InFlight* latest = nullptr; // the frame whose arrival most likely sent this answer
    for (auto& f : frames_) {
        if (f.acked)
            continue;
        const int before = seqDistance(f.seq, a.nextSeq);
        bool got = before >= 1 && before <= 128;
        if (!got) {
            const int k = seqDistance(a.nextSeq, f.seq) - 1;
            got = k >= 0 && k < 32 && ((a.sack >> k) & 1u);
        }
        if (!got)
            continue;
        f.acked = true;
        progress_.done += f.records;
        summary_.acknowledged += f.upserts;
        if (!latest || f.txOrder > latest->txOrder)
            latest = &f;
        // Which copy got through is known only by when the answer came: the latest one that
        // could have been answered by now. Taking a later copy would call frames lost that are
        // still on their way ahead of it.
        uint64_t answered = f.sendings.front().first;
        const auto now = Clock::now();
        for (const auto& [order, earliest] : f.sendings)
            if (earliest <= now)
                answered = order;
        newest = std::max(newest, answered);
        if (f.tries == 1 && ++cleanStreak_ >= 16) {
            maxPayload_ = std::min(kMaxPayload, maxPayload_ + 24);
            cleanStreak_ = 0;
        }
    }
    // The turnaround is learnt from the frame that sent the answer, and only from a first
    // sending: an earlier frame whose own answer was lost or replaced, or a copy sent again,
    // would count the time of other frames as the register's.
    if (timed && latest && latest->tries == 1)
        wait_.learnTurnaround(
            std::max(0.0,
                     std::chrono::duration<double, std::milli>(Clock::now() - latest->sentAt).count()
                         - latest->wireMs));
    // A frame sent after one that is still missing got through: the missing one was lost.
    for (auto& f : frames_) {
        if (!f.acked && f.txOrder < newest) {
            ++summary_.retransmissions;
            shrink();
            if (f.tries >= kMaxFrameTries)
                throw failure(Situation::TooNoisy, {portLabel_});
            transmit(f);
        }
    }
    while (!frames_.empty() && frames_.front().acked)
        frames_.pop_front();
}

void DataWindow::resendOverdue()
{
    const auto now = Clock::now();
    std::vector<InFlight*> lost;
    for (auto& f : frames_) {
        if (f.acked || f.deadline > now)
            continue;
        if (f.tries >= kMaxFrameTries)
            throw failure(Situation::TooNoisy, {portLabel_});
        lost.push_back(&f);
    }
    // Smaller first, so that what is sent again goes in the smaller pieces. The allowance
    // stays: a lost frame says the line loses bytes, not that the register is slow (the
    // acknowledgements' turnaround tells that, and the status request backs off).
    for (size_t i = 0; i < lost.size(); ++i)
        shrink();
    for (InFlight* f : lost) {
        ++summary_.retransmissions;
        transmit(*f);
    }
}

} // namespace rexon
