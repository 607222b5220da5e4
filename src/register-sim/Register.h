#pragma once
// The register's side of the protocol: a session stages changes on a copy of the PLU memory
// and applies them only at a commit whose digest matches. Frame-level faults (lost answers,
// a refused PLU) are injected here; byte-level faults belong to the line.
#include "protocol/Frame.h"
#include "protocol/Messages.h"
#include "protocol/OpStream.h"
#include "protocol/Record.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace registersim {

struct RegisterConfig {
    int departments = 12;
    std::string model = "Tarvo Ilo Vand";
    QString memoryFile; // empty: memory only in RAM
    std::set<uint32_t> refusePlus; // PLUs the register refuses whatever they hold
    std::set<uint64_t> loseAcks; // drop the n-th acknowledgement of a data frame (from 1)
    int loseCommitReplies = 0; // drop this many commit answers
    // Faults of a register that misbehaves rather than of the line:
    uint64_t powerCycleAtFrame = 0; // switched off and on at the n-th data frame (from 1)
    bool restartAfterCommit = false; // the first commit is stored, its answer lost, restart
    bool muteAfterCommit = false; // the first commit is stored, then nothing is answered
    bool wrongSeq = false; // answers to requests carry another sequence number
    bool foreignSession = false; // acknowledgements carry another session
    bool helloAsAck = false; // a Hello is answered by an Ack
    bool ignoreCommit = false; // commits are never answered nor applied
    bool echoCommit = false; // commit stores without checking, echoes the digest
    std::set<uint32_t> garblePlus; // these PLUs are staged with the price off by one
    bool unstoredCommit = false; // answers "committed" echoing the digest, stores nothing
    bool wrongCommitDigest = false; // stores right, answers with another digest
    std::set<uint32_t> garbleStored; // stored with the price off by one, answered as sent
    bool answerAmiss = false; // after the handshake, answers every request by an Ack
    int capacity = int(protocol::kMaxPlu); // records it can hold, as its HelloReply says
};

struct SessionStats {
    std::string result; // committed, rejected, mismatch, aborted, superseded, storage-failed
    int upserts = 0;
    int deletes = 0; // records removed by delete or clear operations
    int duplicates = 0; // data frames received again after they were executed or held
    int dataFrames = 0; // data frames executed
    int rejected = 0;
    int records = 0; // in memory after the session
};

// Checks an article as the register does; nullopt when it is acceptable.
std::optional<protocol::Rejection> validate(const protocol::Article& a, int departments);

// The memory file: a header line, then one line per PLU (tab-separated, Windows-1250, CRLF).
protocol::Memory loadMemory(const QString& fileName); // missing file: empty memory
void saveMemory(const QString& fileName, const protocol::Memory& m); // atomic; throws

class Register {
public:
    explicit Register(RegisterConfig config);

    // Answers a frame (none, one, or several: the list may be empty when an answer is lost).
    std::vector<protocol::Frame> handle(const protocol::Frame& frame);

    const protocol::Memory& memory() const { return memory_; }
    // A session that ended since the last call.
    std::optional<SessionStats> takeFinished();

private:
    void endSession(const std::string& result);
    void execute(const protocol::Bytes& payload);
    void receiveData(uint8_t seq, const protocol::Bytes& bytes);
    void reject(const protocol::Rejection& r);
    protocol::Ack ack() const;
    protocol::Frame check(const protocol::Frame& f);
    protocol::Frame commit(const protocol::Frame& f);
    bool streamComplete(uint32_t dataFrames);
    void powerCycle();

    RegisterConfig config_;
    protocol::Memory memory_;
    protocol::Memory staging_;
    protocol::SessionState state_ = protocol::SessionState::None;
    uint16_t session_ = 0;
    protocol::DigestKey key_;
    uint8_t expected_ = 0;
    std::map<uint8_t, protocol::Bytes> held_; // arrived ahead of a gap
    // Pieces of frames sent again in smaller parts: frame, count of pieces, index -> bytes.
    std::map<uint8_t, std::map<int, std::map<int, protocol::Bytes>>> pieces_;
    uint32_t executed_ = 0;
    std::unique_ptr<protocol::OpStreamReader> stream_; // this session's operations
    bool streamBroken_ = false;
    std::vector<protocol::Rejection> rejections_;
    int rejectedCount_ = 0;
    std::optional<protocol::Frame> commitAnswer_; // repeated for a repeated commit
    uint64_t acksSent_ = 0;
    uint64_t dataFramesSeen_ = 0;
    bool muted_ = false;
    SessionStats stats_;
    std::optional<SessionStats> finished_;
};

} // namespace registersim
