#pragma once
// The host's side of the register protocol, the session's dialogue: handshake, difference
// against the register's digests, data, check, commit. The waits are WaitPolicy's, the data
// frames DataWindow's, what to send UploadPlan's. See docs/protocol.md.
#include "protocol/Frame.h"
#include "protocol/KeyedDigest.h"
#include "protocol/Messages.h"
#include "protocol/OpStream.h"
#include "protocol/Record.h"
#include "rexon/DataWindow.h"
#include "rexon/Line.h"
#include "rexon/UploadPlan.h"
#include "rexon/WaitPolicy.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <vector>

namespace rexon {

// Shared with the optional progress and cancel exports.
struct Progress {
    std::atomic<int> done{0};
    std::atomic<int> total{0};
    std::atomic<bool> cancel{false};
    // How long the register has said nothing while the host waits for it; 0 while it talks.
    std::atomic<int> silentMs{0};
};

struct Summary {
    int records = 0; // in the article file
    int sent = 0; // records sent (new or changed)
    int acknowledged = 0; // sent records the register confirmed it received
    int deleted = 0; // records removed from the register
    bool fullUpload = false; // sent everything, no difference taken
    int retransmissions = 0;
    int dataFrames = 0;
    uint64_t bytesOut = 0;
    uint64_t bytesIn = 0;
    uint64_t correctedBytes = 0;
    int registerCount = 0; // PLUs on the register after the upload
    std::set<uint32_t> sentPlus;
    std::vector<uint32_t> deletedPlus;
    std::vector<std::pair<uint32_t, uint32_t>> clearedRanges;
    std::vector<protocol::Rejection> rejections;
    int rejectedCount = 0;
    int departments = 0;
    bool fromLastUpload = false; // the difference came from the host's copy, no digest asked
    bool outcomeUnknown = false; // a commit was sent and its outcome could not be learnt
    bool storedDiffering = false; // the register stored, but neither the old list nor this
    bool planned = false; // the difference is known: unsent PLUs are on the register
    int digestQueries = 0;
    int sessions = 0; // handshakes of this upload
};

class HostSession : private DataWindow::Port {
public:
    HostSession(Line& line, uint32_t baud, Progress& progress);

    // Programs the register with exactly these records. lastUploaded, when given, is what the
    // host committed last time; if the register's memory digest still equals its digest, the
    // difference is taken from it without asking the register for range digests. Throws
    // Failure; the summary so far stays readable through summary().
    void run(const protocol::Memory& articles, const std::string& model,
             const protocol::Memory* lastUploaded = nullptr);
    const Summary& summary() const { return summary_; }

    // The first Hello on its own, so that the host's local work (reading the article file
    // and its copy of the last upload) can go on while it travels and the register answers:
    //   session.pickKey();                // key() is fixed from here on
    //   ... start the local work, which may compute digests under key() ...
    //   session.open(model);              // sends the Hello, waits for nothing
    //   ... finish the local work ...
    //   session.run(articles, model, last, &prepared);  // goes on in that session
    // open() throws Failure when the Hello cannot be written. When the local work fails the
    // caller may leave the register be: its session is dropped at the next Hello.
    void pickKey();
    const protocol::DigestKey& key() const { return key_; }
    void open(const std::string& model);
    // Needs no session: the local work computes it before the register answers, for the
    // usual re-upload.
    using Plan = rexon::Plan;
    static Plan planFromKnown(const protocol::Memory& held, const protocol::Memory& articles, bool compress)
    {
        return rexon::planFromKnown(held, articles, compress);
    }
    // Computed beforehand: the digests under `key`, used only while that key is the session's,
    // and the plan from the last upload, used when the register holds that upload.
    struct Prepared {
        protocol::DigestKey key;
        protocol::MemoryDigest articles;
        std::optional<protocol::MemoryDigest> lastUploaded;
        std::optional<Plan> fromLastUpload;
    };
    void run(const protocol::Memory& articles, const std::string& model, const protocol::Memory* lastUploaded,
             const Prepared* known);
    // Drops an open session on the register (Abort); quiet about any failure.
    void abort() { abortQuietly(); }

    QString portLabel; // "COM1, 9600" for messages

private:
    enum class CommitOutcome { Done, Mismatch };
    // The register answers for another session or none: it restarted or lost ours.
    struct SessionLost {};

    void hello(const std::string& model);
    void sendHello(const std::string& model);
    // Waits for the answer to the Hello sent; true when that one Hello went (none repeated).
    bool awaitHello(const std::string& model);
    // The first changes from the host's copy of the last upload, right behind the Hello.
    void sendAhead(const Plan& plan);
    Clock::time_point fillWindow(const std::vector<protocol::Op>& ops, const protocol::CompressedOps& stream,
                                 size_t maxBytes, bool paced);
    void sendCheck();
    void beginPass();
    void usePlan(const Plan& plan, bool fromLastUpload);
    void sendOps(const std::vector<protocol::Op>& ops, const protocol::CompressedOps* compressed = nullptr);
    CommitOutcome finish(const protocol::Memory& articles);
    void commit(const protocol::Memory& articles, const protocol::MemoryDigest& mine);
    // A Prove sent right behind the Commit: its key and sequence number.
    struct ProveSent {
        protocol::DigestKey key;
        uint8_t seq = 0;
    };
    ProveSent sendProve();
    // This answer to that Prove shows the register holds the article file.
    bool proves(const protocol::Frame& f, const protocol::Memory& articles, const ProveSent& sent) const;
    void prove(const protocol::Memory& articles, std::optional<ProveSent> sent = {});
    void abortQuietly();

    void sendFrame(protocol::FrameType type, uint8_t seq, const protocol::Bytes& payload);
    void sendBytes(const protocol::Bytes& wire) override;
    Clock::time_point lineFreeAt() const override { return lineFreeAt_; }
    std::optional<protocol::Frame> receive(Clock::time_point deadline, bool cancellable = true);
    protocol::Frame request(protocol::FrameType type, const protocol::Bytes& payload,
                            protocol::FrameType replyType, size_t replyPayloadMax, int extraMs,
                            int fixedSlackMs = 0, std::optional<uint8_t> alreadySent = {});
    protocol::Ack status(int extraMs = 0);
    std::vector<protocol::DigestReply> queryDigests(std::vector<protocol::DigestQuery> qs);
    bool absorb(const protocol::Frame& f);
    void noteAck(const protocol::Ack& a, bool timed = true);
    Heard heard() const;
    Waiting startWaiting() const { return wait_.startWaiting(heard()); }
    void judge(Waiting& w, int extraMs);
    [[noreturn]] void overdue(const Waiting& w) const;

    Line& line_;
    Progress& progress_;
    protocol::FrameReceiver receiver_;
    std::deque<protocol::Frame> queued_;
    Summary summary_;
    uint8_t nextRequest_ = 0;
    uint16_t nextDigestRequest_ = 0;
    uint16_t session_ = 0;
    protocol::DigestKey key_;
    bool sessionOpen_ = false;
    bool keyPicked_ = false; // pickKey() chose the next session's number and key
    bool opened_ = false; // open() sent the Hello that run() goes on with
    protocol::Bytes helloPayload_;
    uint8_t helloSeq_ = 0;
    int hellosSent_ = 0; // in this handshake
    // How far the stream has gone into data frames: the changes sent right behind the Hello
    // are not sent again.
    size_t streamAt_ = 0;
    size_t streamOp_ = 0;
    // The Check sent right behind the last data frame, and its answer when it came while the
    // data was still being acknowledged.
    std::optional<uint8_t> checkSent_;
    std::optional<protocol::Frame> checkAnswer_;
    protocol::HelloReply hello_;
    Clock::time_point lineFreeAt_; // when the bytes written so far have left the port
    Clock::time_point lastByteAt_; // when the register last sent a byte
    uint64_t pausedAt_ = ~uint64_t(0); // bytes read when a pause last tried a short frame
    Clock::time_point quietSince_; // the later of that and the upload's start
    Clock::time_point lookedAt_; // the deadline the line was last read at without waiting
    // A commit went out and its outcome is not known yet: no cancel, no guess.
    bool outcomePending_ = false;

    WaitPolicy wait_;
    DataWindow window_;
};

} // namespace rexon
