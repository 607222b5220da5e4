#include "rexon/HostSession.h"

#include "rexon/FailureTexts.h"

#include "protocol/OpStream.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

namespace rexon {

using namespace protocol;

HostSession::HostSession(Line& line, uint32_t baud, Progress& progress)
    : line_(line), progress_(progress), wait_(baud), window_(*this, wait_, progress_, summary_, portLabel)
{}

Heard HostSession::heard() const
{
    return {summary_.bytesIn, receiver_.stats().skippedBytes, lastByteAt_};
}

void HostSession::judge(Waiting& w, int extraMs)
{
    wait_.judge(w, extraMs, heard(), window_.unackedBytes(), sessionOpen_, portLabel);
}

void HostSession::overdue(const Waiting& w) const
{
    wait_.overdue(w, heard(), portLabel);
}

void HostSession::sendFrame(FrameType type, uint8_t seq, const Bytes& payload)
{
    if (type == FrameType::Hello)
        ++hellosSent_;
    sendBytes(encodeFrame(Frame{type, seq, payload}));
}

void HostSession::sendBytes(const Bytes& wire)
{
    summary_.bytesOut += wire.size();
    // The bytes queue up in the port and leave at the line's speed.
    lineFreeAt_ = std::max(lineFreeAt_, Clock::now())
        + std::chrono::microseconds(int64_t(double(wire.size()) * wait_.timing().byteMs() * 1000));
    if (!line_.write(wire))
        throw failure(Situation::WriteError, {portLabel});
}

std::optional<Frame> HostSession::receive(Clock::time_point deadline, bool cancellable)
{
    const int idleMs = std::max(20, wait_.timing().bytesMs(24));
    const int pauseMs = std::max(1, wait_.timing().bytesMs(24));
    for (;;) {
        if (!queued_.empty()) {
            Frame f = std::move(queued_.front());
            queued_.pop_front();
            return f;
        }
        if (auto f = receiver_.next())
            return f;
        // Once a commit is out, a cancel would leave the outcome unknown: it waits for it.
        if (cancellable && !outcomePending_ && progress_.cancel.load())
            throw failure(Situation::Cancelled);
        const auto now = Clock::now();
        // At the deadline one last look without waiting, once for each deadline: an answer
        // that came in time while the host was busy (its own work, a loaded machine) is not
        // late, and a line that keeps talking cannot stretch the wait.
        const bool lastLook = now >= deadline;
        if (lastLook && std::exchange(lookedAt_, deadline) == deadline)
            return std::nullopt;
        const int left =
            lastLook ? 0 : int(std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
        // A frame short of a few bytes is tried once the line pauses, so that an answer that
        // lost bytes need not wait for the idle time.
        const bool tryPaused = receiver_.hasPending() && pausedAt_ != summary_.bytesIn;
        Bytes got;
        try {
            got = line_.read(std::min(left, tryPaused ? pauseMs : idleMs));
        } catch (const std::exception&) {
            throw failure(Situation::ReadError, {portLabel});
        }
        if (got.empty()) {
            // Only a line quiet for the idle time ends a frame that lost bytes; a short wait
            // that ran out must not cut off one still arriving.
            const auto quiet = Clock::now() - lastByteAt_;
            if (quiet >= std::chrono::milliseconds(idleMs)) {
                receiver_.lineIdle();
            } else if (tryPaused && quiet >= std::chrono::milliseconds(pauseMs)) {
                pausedAt_ = summary_.bytesIn;
                receiver_.linePaused();
            }
            progress_.silentMs = int(
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - quietSince_).count());
        } else {
            summary_.bytesIn += got.size();
            lastByteAt_ = quietSince_ = Clock::now();
            progress_.silentMs = 0;
            receiver_.feed(got.data(), got.size());
        }
    }
}

// An acknowledgement after the handshake: one of another session, or of none, means the
// register restarted (or never had ours).
void HostSession::noteAck(const Ack& a, bool timed)
{
    if (!sessionOpen_)
        return;
    if (a.session != session_ || a.state == SessionState::None)
        throw SessionLost{};
    window_.apply(a, session_, timed);
}

// Frames that arrive while waiting for something else: acknowledgements still count.
// Returns false for a frame that tells nothing about this session.
bool HostSession::absorb(const Frame& f)
{
    if (f.type == FrameType::CheckReply && checkSent_ && f.seq == *checkSent_) {
        checkAnswer_ = f;
        return true;
    }
    if (f.type != FrameType::Ack || !sessionOpen_)
        return false;
    try {
        noteAck(decodeAck(f.payload));
        return true;
    } catch (const MalformedPayload&) {
        return false;
    }
}

Frame HostSession::request(FrameType type, const Bytes& payload, FrameType replyType, size_t replyPayloadMax,
                           int extraMs, int fixedSlackMs, std::optional<uint8_t> alreadySent)
{
    std::set<uint8_t> seqs;
    Waiting w = startWaiting();
    for (;;) {
        if (alreadySent) {
            seqs.insert(*alreadySent); // on its way: wait for its answer before asking again
            alreadySent.reset();
        } else {
            const uint8_t seq = nextRequest_++;
            seqs.insert(seq);
            sendFrame(type, seq, payload);
        }
        const int lineMs = wait_.timing().bytesMs(window_.unackedBytes() + frameWireSize(payload.size())
                                                  + frameWireSize(replyPayloadMax));
        const int waitMs = fixedSlackMs
            ? lineMs + fixedSlackMs
            : wait_.replyWaitMs(window_.unackedBytes() + frameWireSize(payload.size()),
                                frameWireSize(replyPayloadMax))
                + extraMs;
        const auto deadline = std::min(wait_.deadline(), Clock::now() + std::chrono::milliseconds(waitMs));
        while (auto f = receive(deadline)) {
            if (f->type == replyType && seqs.count(f->seq)) {
                wait_.answered();
                return *f;
            }
            if (!absorb(*f))
                ++w.stray;
        }
        if (!fixedSlackMs)
            wait_.backOff();
        judge(w, extraMs);
    }
}

Ack HostSession::status(int extraMs)
{
    Waiting w = startWaiting();
    for (;;) {
        // The request leaves behind what the port still holds; frames already on the line
        // cost the register no time.
        const auto queued = std::max(lineFreeAt_ - Clock::now(), Clock::duration::zero());
        sendFrame(FrameType::Status, nextRequest_++, {});
        const auto deadline =
            std::min(wait_.deadline(),
                     Clock::now() + queued
                         + std::chrono::milliseconds(wait_.replyWaitMs(frameWireSize(0), frameWireSize(32))));
        // Any acknowledgement that comes now tells where the register stands.
        while (auto f = receive(deadline)) {
            if (f->type != FrameType::Ack) {
                ++w.stray;
                continue;
            }
            try {
                const Ack a = decodeAck(f->payload);
                noteAck(a, false);
                wait_.answered();
                return a;
            } catch (const MalformedPayload&) {
                ++w.stray;
            }
        }
        wait_.backOff();
        judge(w, extraMs);
    }
}

void HostSession::pickKey()
{
    static thread_local std::mt19937_64 rng(std::random_device{}());
    session_ = uint16_t(rng());
    key_ = DigestKey{rng(), rng()};
    keyPicked_ = true;
}

void HostSession::open(const std::string& model)
{
    summary_ = Summary();
    outcomePending_ = false;
    opened_ = false;
    quietSince_ = Clock::now();
    sendHello(model);
    opened_ = true;
}

void HostSession::hello(const std::string& model)
{
    sendHello(model);
    awaitHello(model);
}

void HostSession::sendHello(const std::string& model)
{
    if (!keyPicked_)
        pickKey();
    keyPicked_ = false;
    sessionOpen_ = false;
    summary_.correctedBytes += receiver_.stats().correctedBytes;
    receiver_ = FrameReceiver();
    queued_.clear();
    window_.reset();
    streamAt_ = streamOp_ = 0;
    checkSent_.reset();
    checkAnswer_.reset();
    ++summary_.sessions;

    Hello h;
    h.session = session_;
    h.key = key_;
    h.model = model;
    helloPayload_ = encode(h);
    wait_.startPhase(16 * (frameWireSize(helloPayload_.size()) + frameWireSize(64)), heard());
    hellosSent_ = 0;
    helloSeq_ = nextRequest_++;
    sendFrame(FrameType::Hello, helloSeq_, helloPayload_);
}

bool HostSession::awaitHello(const std::string& model)
{
    // A lost Hello costs nothing to repeat: the handshake asks again at a steady pace, so that
    // a line that loses bytes gets many tries before the register counts as silent.
    const Frame f = request(FrameType::Hello, helloPayload_, FrameType::HelloReply, 64, WaitPolicy::kHelloExtraMs,
                            LineTiming::kTurnaroundMs, helloSeq_);
    try {
        hello_ = decodeHelloReply(f.payload);
    } catch (const MalformedPayload&) {
        throw failure(Situation::UnreadableHello, {portLabel});
    }
    sessionOpen_ = true;
    summary_.departments = hello_.departments;
    if (hello_.version != kProtocolVersion)
        throw failure(Situation::WrongVersion,
                      {QString::number(hello_.version), QString::number(kProtocolVersion)});
    if (!model.empty() && hello_.model != model)
        throw failure(Situation::WrongModel,
                      {QString::fromLatin1(hello_.model.c_str()), QString::fromLatin1(model.c_str())});
    return hellosSent_ == 1;
}

std::vector<DigestReply> HostSession::queryDigests(std::vector<DigestQuery> qs)
{
    // Queries are read-only, so all go out at once and unanswered ones are simply asked again.
    // Each carries its own 16-bit request number: a round may hold thousands.
    std::vector<std::optional<DigestReply>> replies(qs.size());
    std::map<uint16_t, size_t> byRequest;
    for (size_t i = 0; i < qs.size(); ++i) {
        qs[i].request = nextDigestRequest_++;
        byRequest[qs[i].request] = i;
    }
    uint64_t wire = 0;
    for (const auto& q : qs)
        wire += frameWireSize(encode(q).size()) + frameWireSize(7 + 5 * size_t(q.count));
    wait_.startPhase(wire, heard());
    Waiting w = startWaiting();
    while (!byRequest.empty()) {
        size_t outBytes = window_.unackedBytes(), inBytes = 0;
        for (const auto& [request, i] : byRequest) {
            const Bytes payload = encode(qs[i]);
            sendFrame(FrameType::Digest, nextRequest_++, payload);
            ++summary_.digestQueries;
            outBytes += frameWireSize(payload.size());
            inBytes += frameWireSize(7 + 5 * size_t(qs[i].count));
        }
        const auto deadline = std::min(
            wait_.deadline(), Clock::now() + std::chrono::milliseconds(wait_.replyWaitMs(outBytes, inBytes)));
        const size_t before = byRequest.size();
        while (!byRequest.empty()) {
            auto f = receive(deadline);
            if (!f)
                break;
            if (f->type != FrameType::DigestReply) {
                if (!absorb(*f))
                    ++w.stray;
                continue;
            }
            try {
                DigestReply r = decodeDigestReply(f->payload);
                const auto it = byRequest.find(r.query.request);
                if (it == byRequest.end())
                    continue; // an answer to a question asked twice
                const DigestQuery& q = qs[it->second];
                if (r.query.first == q.first && r.query.span == q.span && r.query.count == q.count) {
                    replies[it->second] = std::move(r);
                    byRequest.erase(it);
                } else {
                    ++w.stray;
                }
            } catch (const MalformedPayload&) {
                ++w.stray;
            }
        }
        if (byRequest.empty())
            break;
        if (byRequest.size() < before)
            w = startWaiting(); // answers came: the register is there
        wait_.backOff();
        judge(w, 0);
    }
    std::vector<DigestReply> out;
    for (auto& r : replies)
        out.push_back(std::move(*r));
    return out;
}

// Cuts the stream into data frames from where it stands, as far as the window and maxBytes
// (of frames sent this time) allow; paced: only while the port's queue is short. Returns when
// the next frame may go (never when the stream is all sent or the window full).
Clock::time_point HostSession::fillWindow(const std::vector<Op>& ops, const CompressedOps& stream,
                                          size_t maxBytes, bool paced)
{
    const size_t maxInflight = std::max<size_t>(2048, wait_.timing().baud / 10);
    size_t sent = 0;
    while (streamAt_ < stream.stream.size() && window_.hasRoom(maxInflight, paced) && sent < maxBytes) {
        const size_t n = std::min(window_.payloadRoom(), stream.stream.size() - streamAt_);
        Bytes data(stream.stream.begin() + ptrdiff_t(streamAt_), stream.stream.begin() + ptrdiff_t(streamAt_ + n));
        streamAt_ += n;
        // The operations the register can execute once it has this frame.
        int records = 0, upserts = 0;
        for (; streamOp_ < ops.size() && stream.opEnds[streamOp_] <= streamAt_; ++streamOp_) {
            if (ops[streamOp_].kind != Op::Clear)
                ++records;
            if (ops[streamOp_].kind == Op::Upsert)
                ++upserts;
        }
        sent += frameWireSize(n + 1);
        window_.send(std::move(data), records, upserts);
    }
    // The Check goes right behind the last data frame: when every frame gets through, its
    // answer comes with their acknowledgements, a turn earlier.
    if (streamAt_ >= stream.stream.size() && window_.framesSent() > 0 && !checkSent_)
        sendCheck();
    return streamAt_ < stream.stream.size() ? window_.roomAt(maxInflight) : Clock::time_point::max();
}

void HostSession::sendCheck()
{
    Check c;
    c.dataFrames = window_.framesSent();
    checkSent_ = nextRequest_++;
    sendFrame(FrameType::Check, *checkSent_, encode(c));
}

// Sent before the register has answered the Hello, on the guess that it still holds the copy
// of the last upload, as it usually does; its answer tells whether the guess was right. Only
// what crosses the line while that answer comes back goes now (sent later, the same frames
// would arrive no later), so a wrong guess wastes little. With the whole stream the Check
// follows, or alone when nothing changed.
void HostSession::sendAhead(const Plan& plan)
{
    const size_t handshake = frameWireSize(helloPayload_.size()) + frameWireSize(64);
    const size_t cap = std::max(2 * frameWireSize(kMaxPayload),
                                handshake + size_t(wait_.timing().baud / 10 * 100 / 1000));
    // Nothing can be found lost before the answer: no need to keep the port's queue short.
    fillWindow(plan.ops, plan.stream, cap, false);
    if (plan.stream.stream.empty())
        sendCheck();
}

void HostSession::sendOps(const std::vector<Op>& ops, const CompressedOps* compressed)
{
    int records = 0;
    for (const auto& op : ops)
        if (op.kind != Op::Clear)
            ++records;
    progress_.total = records;
    progress_.done = 0;

    // One compressed stream for the whole list, cut into frames as the window allows.
    const CompressedOps stream = compressed ? *compressed : compressOps(ops);
    {
        // The data, its acknowledgements, the check and the commit.
        const uint64_t frames = stream.stream.size() / kMaxPayload + 1;
        wait_.startPhase(stream.stream.size() + frames * (frameWireSize(0) + frameWireSize(32))
                             + 4 * frameWireSize(kMaxPayload),
                         heard());
    }
    Waiting w = startWaiting();
    for (;;) {
        const auto room = fillWindow(ops, stream, SIZE_MAX, true);
        if (window_.empty() && streamAt_ >= stream.stream.size())
            break;

        const auto due = std::min(window_.answersDue(), wait_.deadline());
        if (auto f = receive(std::min(due, room))) {
            if (absorb(*f))
                w = startWaiting();
            continue;
        }
        if (Clock::now() < due)
            continue; // the port's queue is short: the next frame may go
        if (Clock::now() >= wait_.deadline())
            overdue(w);
        // Something is overdue: ask where the register stands before sending anything again.
        const Ack a = status();
        if (a.state != SessionState::Open)
            throw failure(Situation::RegisterAborted, {portLabel});
        window_.resendOverdue();
    }
    summary_.dataFrames = int(window_.framesSent());
}

// The register reports the keyed digest of what it staged; only when that equals the host's own
// does the commit go out, carrying the digest as the confirmation.
HostSession::CommitOutcome HostSession::finish(const Memory& articles)
{
    const MemoryDigest mine = keyedDigest(articles, key_);
    Check c;
    c.dataFrames = window_.framesSent();
    const size_t replyMax = 20 + 7 * size_t(kMaxRejectionsPerReply);
    CheckReply reply;
    // A Check sent right behind the data: its answer may be here already, or on its way.
    std::optional<uint8_t> onItsWay = std::exchange(checkSent_, std::nullopt);
    bool early = onItsWay.has_value();
    for (;;) {
        const Frame f = checkAnswer_
            ? *std::exchange(checkAnswer_, std::nullopt)
            : request(FrameType::Check, encode(c), FrameType::CheckReply, replyMax, 0, 0,
                      std::exchange(onItsWay, std::nullopt));
        const bool answersEarly = std::exchange(early, false);
        try {
            reply = decodeCheckReply(f.payload);
        } catch (const MalformedPayload&) {
            // Spoilt beyond its checks: ask again, within the same deadline.
            continue;
        }
        // Asked before a lost frame was sent again: every frame is acknowledged now.
        if (answersEarly && reply.result == CheckReply::FramesMissing)
            continue;
        break;
    }
    switch (reply.result) {
    case CheckReply::NoSession: throw SessionLost{};
    case CheckReply::FramesMissing: throw failure(Situation::FramesMissing, {portLabel});
    case CheckReply::Rejected: {
        // Every refused record, page by page, so the log can name each one.
        summary_.rejectedCount = int(reply.rejectedCount);
        summary_.rejections = reply.rejections;
        while (summary_.rejections.size() < reply.rejectedCount && !reply.rejections.empty()) {
            c.firstRejection = uint16_t(summary_.rejections.size());
            const Frame f = request(FrameType::Check, encode(c), FrameType::CheckReply, replyMax, 0);
            try {
                reply = decodeCheckReply(f.payload);
            } catch (const MalformedPayload&) {
                continue;
            }
            if (reply.result != CheckReply::Rejected)
                break;
            summary_.rejections.insert(summary_.rejections.end(), reply.rejections.begin(),
                                       reply.rejections.end());
        }
        throw refusal(summary_.rejections.empty() ? nullptr : &summary_.rejections.front(),
                      summary_.rejectedCount, summary_.departments);
    }
    case CheckReply::Ready: break;
    }
    if (!(reply.staged == mine))
        return CommitOutcome::Mismatch;
    summary_.deleted = int(reply.removed);
    commit(articles, mine);
    return CommitOutcome::Done;
}

void HostSession::commit(const Memory& articles, const MemoryDigest& mine)
{
    Commit c;
    c.dataFrames = window_.framesSent();
    c.confirmed = mine;
    const Bytes payload = encode(c);
    outcomePending_ = true;
    Waiting w = startWaiting();
    for (;;) {
        const uint8_t seq = nextRequest_++;
        sendFrame(FrameType::Commit, seq, payload);
        // The proof's request goes right behind it, its key chosen now: the register handles
        // it after the commit, and its answer follows the commit's without a turn of its own.
        const ProveSent proveSent = sendProve();
        const auto deadline =
            std::min(wait_.deadline(),
                     Clock::now()
                         + std::chrono::milliseconds(
                             wait_.replyWaitMs(frameWireSize(payload.size()), frameWireSize(16))
                             + LineTiming::kCommitMs));
        std::optional<CommitReply> reply;
        while (auto f = receive(deadline, false)) {
            if (f->type == FrameType::CommitReply && f->seq == seq) {
                try {
                    reply = decodeCommitReply(f->payload);
                    break;
                } catch (const MalformedPayload&) {
                }
            } else if (f->type == FrameType::ProveReply && f->seq == proveSent.seq) {
                // The Prove is handled after the Commit: when its answer comes first, the
                // commit's was lost. A proof of the list settles it; anything else is asked.
                if (proves(*f, articles, proveSent)) {
                    queued_.push_front(*f);
                    prove(articles, proveSent);
                    return;
                }
                break;
            } else if (!absorb(*f)) {
                ++w.stray;
            }
        }
        if (!reply) {
            // The answer may be lost, not the commit: ask before committing again. A register
            // that lost the session is asked anew by a handshake (run()).
            const Ack a = status(LineTiming::kCommitMs);
            if (a.state == SessionState::Committed) {
                prove(articles);
                return;
            }
            if (a.state != SessionState::Open) {
                // Aborted: the session ended without storing.
                outcomePending_ = false;
                sessionOpen_ = false;
                throw failure(Situation::RegisterAborted, {portLabel});
            }
            // Still open: the commit has not been stored. Only so long.
            if (Clock::now() - w.start
                    > std::chrono::milliseconds(WaitPolicy::kSilenceMs + LineTiming::kCommitMs)
                || Clock::now() >= wait_.deadline()) {
                outcomePending_ = false;
                throw failure(Situation::CommitNotExecuted, {portLabel});
            }
            continue;
        }
        switch (reply->result) {
        case CommitReply::Committed:
            // Whatever digest it names: only the proof tells what it stored.
            prove(articles, proveSent);
            return;
        case CommitReply::NoSession:
            // Perhaps it stored the commit and then restarted: a handshake tells.
            throw SessionLost{};
        case CommitReply::Mismatch:
        case CommitReply::Rejected:
        case CommitReply::FramesMissing:
            outcomePending_ = false;
            sessionOpen_ = false;
            throw failure(Situation::CommitRefused, {portLabel});
        case CommitReply::StorageFailed:
            outcomePending_ = false;
            sessionOpen_ = false;
            throw failure(Situation::StorageFailed, {portLabel});
        }
    }
}

void HostSession::usePlan(const Plan& plan, bool fromLastUpload)
{
    summary_.sentPlus.insert(plan.sentPlus.begin(), plan.sentPlus.end());
    summary_.deletedPlus.insert(summary_.deletedPlus.end(), plan.deletedPlus.begin(), plan.deletedPlus.end());
    summary_.clearedRanges.insert(summary_.clearedRanges.end(), plan.clearedRanges.begin(),
                                  plan.clearedRanges.end());
    summary_.deleted += plan.deleted;
    summary_.fullUpload = summary_.fullUpload || plan.full;
    summary_.fromLastUpload = summary_.fromLastUpload || fromLastUpload;
}

// The register says it stored. It shows what it holds by its memory's digest under a key
// chosen only now, which no earlier answer can have told it: a register that echoes what it
// was sent, or whose storage failed unnoticed, cannot pass.
HostSession::ProveSent HostSession::sendProve()
{
    static thread_local std::mt19937_64 rng(std::random_device{}());
    Prove p;
    p.key = DigestKey{rng(), rng()};
    const uint8_t seq = nextRequest_++;
    sendFrame(FrameType::Prove, seq, encode(p));
    return {p.key, seq};
}

bool HostSession::proves(const Frame& f, const Memory& articles, const ProveSent& sent) const
{
    try {
        return decodeProveReply(f.payload).proof == keyedDigest(articles, sent.key);
    } catch (const MalformedPayload&) {
        return false;
    }
}

// sent: the Prove that followed the Commit whose answer came; without it (the answer was lost,
// and an earlier Prove may have been answered before the commit was stored) a new one.
void HostSession::prove(const Memory& articles, std::optional<ProveSent> sent)
{
    if (!sent) {
        sent = sendProve();
    }
    Prove p;
    p.key = sent->key;
    const MemoryDigest expected = keyedDigest(articles, p.key);
    ProveReply reply;
    // The first answer awaited is the one to the Prove already on its way; a retry asks anew.
    bool onItsWay = true;
    for (;;) {
        const std::optional<uint8_t> seq = onItsWay ? std::optional<uint8_t>(sent->seq) : std::nullopt;
        onItsWay = false;
        const Frame f = request(FrameType::Prove, encode(p), FrameType::ProveReply, 20, 0, 0, seq);
        try {
            reply = decodeProveReply(f.payload);
            break;
        } catch (const MalformedPayload&) {
            // Spoilt beyond its checks: ask again, within the same deadline.
        }
    }
    outcomePending_ = false;
    sessionOpen_ = false;
    if (reply.proof == expected) {
        summary_.registerCount = int(expected.count);
        return;
    }
    // Not the list: the session's own digest of the memory before tells the old list apart.
    if (reply.memory == hello_.memory)
        throw failure(Situation::NotStored, {portLabel});
    summary_.storedDiffering = true;
    throw failure(Situation::StoredDiffering, {portLabel});
}

void HostSession::abortQuietly()
{
    if (!sessionOpen_)
        return;
    sessionOpen_ = false;
    try {
        sendFrame(FrameType::Abort, nextRequest_++, {});
        const auto deadline =
            Clock::now() + std::chrono::milliseconds(wait_.replyWaitMs(frameWireSize(0), frameWireSize(0)));
        while (auto f = receive(deadline, false))
            if (f->type == FrameType::AbortReply)
                break;
    } catch (...) {
        // The register drops an unfinished session on its own at the next handshake.
    }
}

// A new pass (a full replacement, or after a lost session): what it plans replaces what the
// last one planned; bytes, frames and retransmissions add up.
void HostSession::beginPass()
{
    Summary next;
    next.records = summary_.records;
    next.retransmissions = summary_.retransmissions;
    next.bytesOut = summary_.bytesOut;
    next.bytesIn = summary_.bytesIn;
    next.correctedBytes = summary_.correctedBytes;
    next.digestQueries = summary_.digestQueries;
    next.sessions = summary_.sessions;
    summary_ = std::move(next);
}

void HostSession::run(const Memory& articles, const std::string& model, const Memory* lastUploaded)
{
    run(articles, model, lastUploaded, nullptr);
}

void HostSession::run(const Memory& articles, const std::string& model, const Memory* lastUploaded,
                      const Prepared* known)
{
    // After open() the first pass goes on in its session.
    bool opened = opened_;
    opened_ = false;
    if (!opened) {
        summary_ = Summary();
        outcomePending_ = false;
        quietSince_ = Clock::now();
    }
    summary_.records = int(articles.size());
    progress_.total = int(articles.size());
    progress_.done = 0;
    bool fullPass = false;
    bool rehandshaken = false;
    // Only the first handshake carries changes: after a lost session or a mismatch nothing is
    // guessed.
    bool mayGoAhead = lastUploaded != nullptr;
    try {
        for (;;) {
            try {
                if (!opened)
                    sendHello(model);
                opened = false;
                Plan ownAhead;
                const Plan* ahead = nullptr;
                if (std::exchange(mayGoAhead, false)) {
                    if (known && known->fromLastUpload) {
                        ahead = &*known->fromLastUpload;
                    } else {
                        ownAhead = planFromKnown(*lastUploaded, articles, true);
                        ahead = &ownAhead;
                    }
                    sendAhead(*ahead);
                }
                const bool oneHello = awaitHello(model);
                bool knownKey = known && known->key == key_;
                if (ahead) {
                    const MemoryDigest last = knownKey && known->lastUploaded ? *known->lastUploaded
                                                                             : keyedDigest(*lastUploaded, key_);
                    // The register does not hold the copy, or a Hello repeated behind the
                    // changes may open the session anew after them: a fresh session, nothing
                    // sent ahead.
                    if (!oneHello || !(last == hello_.memory)) {
                        ahead = nullptr;
                        hello(model);
                        knownKey = false;
                    }
                }
                const MemoryDigest mine = knownKey ? known->articles : keyedDigest(articles, key_);
                if (outcomePending_) {
                    // The last session ended after its commit went out: the register's memory
                    // tells whether it was stored.
                    outcomePending_ = false;
                    if (hello_.memory == mine) {
                        summary_.registerCount = int(mine.count);
                        abortQuietly();
                        return;
                    }
                    beginPass();
                }
                // More than the register can hold: refused before anything (more) is sent.
                if (articles.size() > hello_.capacity)
                    throw failure(
                        Situation::TooManyRecords,
                        {portLabel, QString::number(articles.size()), QString::number(hello_.capacity)});
                std::vector<Op> ops;
                const CompressedOps* compressed = nullptr;
                auto take = [&](Plan plan, bool fromLastUpload) {
                    usePlan(plan, fromLastUpload);
                    ops = std::move(plan.ops);
                };
                if (fullPass) {
                    take(planFull(articles, true, int(hello_.memory.count)), false);
                } else if (ahead) {
                    // The register holds the copy: what went ahead is right, the rest follows.
                    usePlan(*ahead, true);
                    ops = ahead->ops;
                    compressed = &ahead->stream;
                } else if (hello_.memory == mine) {
                    // The register already holds exactly this list: the commit only checks it.
                } else if (hello_.memory.count == 0) {
                    take(planFull(articles, false, 0), false);
                } else if (lastUploaded
                           && (knownKey && known->lastUploaded ? *known->lastUploaded
                                                               : keyedDigest(*lastUploaded, key_))
                               == hello_.memory) {
                    if (known && known->fromLastUpload) {
                        usePlan(*known->fromLastUpload, true);
                        ops = known->fromLastUpload->ops;
                        compressed = &known->fromLastUpload->stream;
                    } else {
                        take(planFromKnown(*lastUploaded, articles, false), true);
                    }
                } else {
                    take(planDifference(
                             articles,
                             [this](std::vector<DigestQuery> qs) { return queryDigests(std::move(qs)); }),
                         false);
                }
                summary_.planned = true;
                sendOps(ops, compressed);
                if (finish(articles) == CommitOutcome::Done)
                    return;
                // The staged memory is not the article file after the difference was applied
                // (the register changed meanwhile, or a range digest collided): replace
                // everything once.
                if (fullPass)
                    throw failure(Situation::StillDiffers);
                abortQuietly();
                fullPass = true;
                beginPass();
            } catch (const SessionLost&) {
                sessionOpen_ = false;
                if (rehandshaken)
                    throw failure(Situation::RestartedTwice, {portLabel});
                rehandshaken = true;
                if (!outcomePending_)
                    beginPass();
            }
        }
    } catch (const Failure& f) {
        summary_.correctedBytes += receiver_.stats().correctedBytes;
        if (!outcomePending_) {
            abortQuietly();
            throw;
        }
        // The commit went out and neither its answer nor the register's state came back.
        summary_.outcomeUnknown = true;
        const QString text = failureText(Situation::CommitUnanswered, {portLabel});
        throw Failure(f.code() == Code::NoAnswer ? Code::NoAnswer : Code::Transfer, text);
    } catch (...) {
        summary_.correctedBytes += receiver_.stats().correctedBytes;
        abortQuietly();
        throw;
    }
}

} // namespace rexon
