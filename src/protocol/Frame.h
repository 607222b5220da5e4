#pragma once
// Frames on the serial line.
//
//   header block (8 bytes):  SYNC type seq len | 4 Reed-Solomon parity bytes
//   body block:              payload (len bytes) | CRC-32 of header+payload | bodyParity(len) bytes
//
// Both blocks correct corrupted bytes; the CRC-32 guarantees that a frame that is accepted is
// the frame that was sent. A receiver finds frames by trying each byte position as a header,
// so lost and inserted bytes cost only the frames they hit; a frame that lost a byte or two is
// still found, by trying where the bytes went missing until its parity and CRC agree.
#include "protocol/Bytes.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

namespace protocol {

inline constexpr uint8_t kSync = 0xA7;
inline constexpr size_t kHeaderSize = 8;
inline constexpr size_t kMaxPayload = 220;

enum class FrameType : uint8_t {
    Hello = 0x01,
    Digest = 0x02,
    Data = 0x03,
    Status = 0x04,
    Commit = 0x05,
    Abort = 0x06,
    Check = 0x07,
    Prove = 0x08,
    HelloReply = 0x81,
    DigestReply = 0x82,
    Ack = 0x83,
    CommitReply = 0x85,
    AbortReply = 0x86,
    CheckReply = 0x87,
    ProveReply = 0x88,
};
bool isKnownFrameType(uint8_t type);

struct Frame {
    FrameType type = FrameType::Hello;
    uint8_t seq = 0;
    Bytes payload;
};

// Parity bytes protecting a body of payloadLen + 4 bytes (roughly one correctable byte in 12).
int bodyParity(size_t payloadLen);
size_t frameWireSize(size_t payloadLen);

// Throws std::length_error for a payload over kMaxPayload.
Bytes encodeFrame(const Frame& frame);

// Turns a byte stream into frames. Feed bytes as they arrive; take frames with next().
class FrameReceiver {
public:
    void feed(const uint8_t* data, size_t size);
    std::optional<Frame> next();
    // The line went quiet: a candidate waiting for more bytes will never complete.
    // Drops it and looks for frames after it.
    void lineIdle();
    // The line paused: a candidate a few bytes short is tried as one that lost them, and
    // kept waiting when it is not a frame that way (its bytes may still be coming).
    void linePaused();
    bool hasPending() const { return !buf_.empty() || !ready_.empty(); }

    struct Stats {
        uint64_t frames = 0;
        uint64_t correctedBytes = 0;
        uint64_t skippedBytes = 0;
        uint64_t lostBytes = 0; // bytes a frame arrived without, found by its parity
    };
    // Lost bytes a frame may miss and still be found.
    static constexpr size_t kMaxLostBytes = 2;
    const Stats& stats() const { return stats_; }

private:
    enum class Attempt { Frame, Wait, None };
    Attempt attempt(bool idle);

    std::deque<uint8_t> buf_;
    std::deque<Frame> ready_;
    bool headerFailed_ = false; // the last candidate had a whole header and was given up
    Stats stats_;
};

} // namespace protocol
