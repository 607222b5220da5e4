#pragma once
// Payloads of the frame types (see docs/protocol.md) and the timing both ends derive from
// the line speed.
#include "protocol/Bytes.h"
#include "protocol/KeyedDigest.h"
#include "protocol/Record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace protocol {

// 2: data frames carry a compressed stream; 3: keyed 64-bit memory digest reported by the
// register before the commit, 16-bit digest request numbers; 4: the proof after the commit
inline constexpr uint8_t kProtocolVersion = 4;
// Data frames in flight: as many as the register holds from the one it expects (its SACK
// covers them all), so that a frame lost again does not stop the window at once.
inline constexpr int kWindowFrames = 32;
inline constexpr int kMaxRejectsReported = 16;

struct Hello { // host -> register
    uint8_t version = kProtocolVersion;
    uint16_t session = 0;
    DigestKey key; // keys every memory digest of the session
    std::string model;
};
struct HelloReply { // register -> host
    uint8_t version = kProtocolVersion;
    uint16_t capacity = uint16_t(kMaxPlu);
    uint8_t departments = 0;
    MemoryDigest memory; // what the register holds now, under the Hello's key
    std::string model;
};

struct DigestQuery { // ranges first + i*span, i < count
    uint16_t first = 1;
    uint16_t span = 1;
    uint8_t count = 0;
    uint16_t request = 0; // echoed, sent first: tells the answers of one round apart
};
inline constexpr int kMaxDigestsPerReply = 40;
struct DigestReply {
    DigestQuery query;
    std::vector<RangeDigest> digests;
};

// One operation of a data frame, executed in order.
struct Op {
    enum Kind : uint8_t { Upsert = 1, Delete = 2, Clear = 3 } kind = Upsert;
    Article article; // Upsert
    uint32_t plu = 0; // Delete: the PLU; Clear: first PLU of the range
    uint32_t last = 0; // Clear: last PLU of the range
};
size_t opWireSize(const Op& op);

enum class SessionState : uint8_t { None = 0, Open = 1, Committed = 2, Aborted = 3 };

// Answer to every data frame and to a status query: where the register stands.
struct Ack {
    uint16_t session = 0; // acknowledgements of another session are ignored
    uint8_t nextSeq = 0; // every data frame before this one was executed
    uint32_t sack = 0; // bit i: frame nextSeq + 1 + i is held, waiting for the gap
    SessionState state = SessionState::None;
    uint32_t framesExecuted = 0;
    MemoryDigest memory; // the register's stored memory (after a commit: the new one)
};

// Asks for the staged memory's digest before committing, and pages through the refused
// records from `firstRejection`.
struct Check {
    uint32_t dataFrames = 0; // data frames the host sent in this session
    uint16_t firstRejection = 0;
};

// Commit carries the digest the register reported for its staged memory, which the host
// found equal to its own: the confirmation that this memory is to be stored.
struct Commit {
    uint32_t dataFrames = 0;
    MemoryDigest confirmed;
};

// After a commit: the host picks a fresh key, and the register proves what its stored memory
// is by that memory's digest under it, a digest nobody can have told it.
struct Prove {
    DigestKey key;
};
struct ProveReply {
    MemoryDigest proof; // the stored memory under Prove's key
    MemoryDigest memory; // the stored memory under the session's key
};

enum class Reason : uint8_t {
    Plu = 1,
    Vat = 2,
    Department = 3,
    Price = 4,
    Decimals = 5,
    Barcode = 6,
    Name = 7,
    Refused = 8,
    Malformed = 9,
};
struct Rejection {
    uint32_t plu = 0;
    Reason reason = Reason::Refused;
    uint32_t value = 0;
};
struct CheckReply {
    enum Result : uint8_t {
        Ready = 0,
        Rejected = 1,
        FramesMissing = 3,
        NoSession = 4,
    } result = Ready;
    MemoryDigest staged; // the memory a commit would store
    uint32_t removed = 0; // stored PLUs the commit would delete
    uint32_t rejectedCount = 0;
    std::vector<Rejection> rejections; // from the asked index, as many as fit a frame
};
inline constexpr int kMaxRejectionsPerReply = 28;

struct CommitReply {
    enum Result : uint8_t {
        Committed = 0,
        Rejected = 1,
        Mismatch = 2,
        FramesMissing = 3,
        NoSession = 4,
        StorageFailed = 5,
    } result = Committed;
    MemoryDigest memory; // what the register holds after this answer
};

Bytes encode(const Hello&);
Bytes encode(const HelloReply&);
Bytes encode(const DigestQuery&);
Bytes encode(const DigestReply&);
Bytes encode(const Ack&);
Bytes encode(const Check&);
Bytes encode(const CheckReply&);
Bytes encode(const Commit&);
Bytes encode(const CommitReply&);
Bytes encode(const Prove&);
Bytes encode(const ProveReply&);
void encodeOp(ByteWriter& out, const Op& op);

// Decoders throw MalformedPayload.
Hello decodeHello(const Bytes&);
HelloReply decodeHelloReply(const Bytes&);
DigestQuery decodeDigestQuery(const Bytes&);
DigestReply decodeDigestReply(const Bytes&);
Ack decodeAck(const Bytes&);
Check decodeCheck(const Bytes&);
CheckReply decodeCheckReply(const Bytes&);
Commit decodeCommit(const Bytes&);
CommitReply decodeCommitReply(const Bytes&);
Prove decodeProve(const Bytes&);
ProveReply decodeProveReply(const Bytes&);
std::vector<Op> decodeOps(const Bytes&);

// A data frame's payload: one byte saying which piece of the frame it is (count of pieces in
// the high nibble, this piece's index in the low one), then the stream bytes. A frame sent
// again on a lossy line is cut into smaller pieces; the register joins the pieces of one
// cutting back into the frame.
inline constexpr int kMaxPieces = 15;
inline uint8_t pieceByte(int index, int count)
{
    return uint8_t(count << 4 | index);
}

// Sequence arithmetic modulo 256.
inline int seqDistance(uint8_t from, uint8_t to)
{
    return uint8_t(to - from);
}

// Line timing: 8N1 is 10 bits a byte.
struct LineTiming {
    explicit LineTiming(uint32_t baud) : baud(baud) {}
    uint32_t baud;
    double byteMs() const { return 10000.0 / baud; }
    int bytesMs(size_t bytes) const { return int(bytes * byteMs() + 0.999); }
    // Time the register may take to answer once a request has fully arrived.
    static constexpr int kTurnaroundMs = 400;
    static constexpr int kCommitMs = 3000; // the register writes its memory
};

} // namespace protocol
