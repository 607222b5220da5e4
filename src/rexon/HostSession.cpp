#include "rexon/HostSession.h"

#include "rexon/Failure.h"

#include "protocol/OpStream.h"

#include <algorithm>
#include <map>
#include <random>
#include <cmath>

namespace rexon {

using namespace protocol;

namespace {

constexpr int kAttempts = 4;          // digest queries are asked this many times
constexpr int kSilenceMs = 2500;      // a register silent this long (beyond line time) is gone
constexpr int kMinSlackMs = 100;  // scheduling jitter of both ends, as TCP's minimum
constexpr int kMaxSlackMs = 2000;
constexpr int kMaxFrameTries = 16;    // a data frame that fails this often: the line is unusable
constexpr size_t kMinPayload = 48;
constexpr uint64_t kNoiseBytes = 16;
constexpr uint32_t kTopSpan = 128;    // digest ranges: 128 PLUs, then 8, then single PLUs
constexpr uint32_t kTopRanges = 64;   // 1 .. 8192

uint32_t childSpan(uint32_t span)
{
    return span == kTopSpan ? 8 : 1;
}

QString reasonText(const Rejection& r, int departments)
{
    switch (r.reason) {
    case Reason::Plu:
        return QStringLiteral("a PLU-szám (%1) érvénytelen (1–%2)").arg(r.value).arg(kMaxPlu);
    case Reason::Vat:
        return QStringLiteral("az ÁFA-kulcs (%1) érvénytelen (1–5, azaz A–E)").arg(r.value);
    case Reason::Department:
        return QStringLiteral("a gyűjtő (%1) nincs beállítva a pénztárgépen (1–%2)")
            .arg(r.value).arg(departments);
    case Reason::Price:
        return QStringLiteral("az ár (%1) érvénytelen (0–%2 Ft)").arg(r.value).arg(kMaxPrice);
    case Reason::Decimals:
        return QStringLiteral("a tizedesjegyek száma (%1) érvénytelen (0–3)").arg(r.value);
    case Reason::Barcode:
        return QStringLiteral("a vonalkód nem legfeljebb 13 számjegyből áll");
    case Reason::Name:
        return QStringLiteral("a név túl hosszú (%1 karakter, legfeljebb %2)")
            .arg(r.value).arg(kMaxNameBytes);
    case Reason::Malformed:
        return QStringLiteral("a pénztárgép hibásnak találta az adatot");
    case Reason::Refused:
        break;
    }
    return QStringLiteral("a pénztárgép nem fogadta el");
}

} // namespace

HostSession::HostSession(Line& line, uint32_t baud, Progress& progress)
    : line_(line), timing_(baud), progress_(progress)
{
}

int HostSession::replyWaitMs(size_t outBytes, size_t inBytes) const
{
    return timing_.bytesMs(outBytes + inBytes) + slackMs_;
}

void HostSession::backOff()
{
    slackMs_ = std::min(kMaxSlackMs, slackMs_ * 2);
}

bool HostSession::silentTooLong(int extraMs) const
{
    const int limit = kSilenceMs + extraMs
        + timing_.bytesMs(unackedBytes() + 2 * frameWireSize(kMaxPayload));
    return Clock::now() - lastHeard_ > std::chrono::milliseconds(limit);
}

void HostSession::noAnswer() const
{
    // A few stray bytes happen on any line (plugging in, a register starting up); more than
    // a frame's header of garbage is a register talking through a bad line or at another speed.
    if (receiver_.stats().skippedBytes - skippedAtLastHeard_ > kNoiseBytes)
        throw Failure(Code::Transfer,
                      QStringLiteral("A soros vonal zajos (%1): a pénztárgép válaszol, de a "
                                     "válaszai hibásan érkeznek. Ellenőrizze a kábelt, és hogy "
                                     "a beállított sebesség egyezik-e a pénztárgépével; ha igen, "
                                     "válasszon kisebb sebességet!")
                          .arg(portLabel));
    throw Failure(Code::NoAnswer,
                  QStringLiteral("Nincs válasz a pénztárgéptől (%1). Ellenőrizze, hogy a "
                                 "pénztárgép be van-e kapcsolva, a kábel csatlakozik-e, és a "
                                 "beállított port és sebesség egyezik-e a pénztárgépével, majd "
                                 "próbálja újra!")
                      .arg(portLabel));
}

void HostSession::sendFrame(FrameType type, uint8_t seq, const Bytes& payload)
{
    const Bytes wire = encodeFrame(Frame {type, seq, payload});
    summary_.bytesOut += wire.size();
    if (!line_.write(wire))
        throw Failure(Code::Port,
                      QStringLiteral("Írási hiba a soros vonalon (%1). Ellenőrizze a kábelt és "
                                     "a port beállítását!").arg(portLabel));
}

std::optional<Frame> HostSession::receive(Clock::time_point deadline, bool cancellable)
{
    const int idleMs = std::max(20, timing_.bytesMs(24));
    for (;;) {
        if (!queued_.empty()) {
            Frame f = std::move(queued_.front());
            queued_.pop_front();
            return f;
        }
        if (auto f = receiver_.next()) {
            lastHeard_ = Clock::now();
            skippedAtLastHeard_ = receiver_.stats().skippedBytes;
            return f;
        }
        if (cancellable && progress_.cancel.load())
            throw Failure(Code::Cancelled,
                          QStringLiteral("A feltöltést megszakították; a pénztárgép PLU-i nem "
                                         "változtak."));
        const auto now = Clock::now();
        if (now >= deadline)
            return std::nullopt;
        const int left = int(std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
        Bytes got;
        try {
            got = line_.read(std::min(left, idleMs));
        } catch (const std::exception&) {
            throw Failure(Code::Port,
                          QStringLiteral("Olvasási hiba a soros vonalon (%1). Ellenőrizze a "
                                         "kábelt és a port beállítását!").arg(portLabel));
        }
        if (got.empty()) {
            receiver_.lineIdle();
        } else {
            summary_.bytesIn += got.size();
            receiver_.feed(got.data(), got.size());
        }
    }
}

// Frames that arrive while waiting for something else: acknowledgements still count.
void HostSession::absorb(const Frame& f)
{
    if (f.type != FrameType::Ack)
        return;
    try {
        applyAck(decodeAck(f.payload));
    } catch (const MalformedPayload&) {
    }
}

Frame HostSession::request(FrameType type, const Bytes& payload, FrameType replyType,
                           size_t replyPayloadMax, int extraMs)
{
    std::set<uint8_t> seqs;
    for (;;) {
        const uint8_t seq = nextRequest_++;
        seqs.insert(seq);
        sendFrame(type, seq, payload);
        const auto deadline = Clock::now()
            + std::chrono::milliseconds(replyWaitMs(unackedBytes() + frameWireSize(payload.size()),
                                                    frameWireSize(replyPayloadMax))
                                        + extraMs);
        while (auto f = receive(deadline)) {
            if (f->type == replyType && seqs.count(f->seq))
                return *f;
            absorb(*f);
        }
        backOff();
        if (silentTooLong(extraMs))
            noAnswer();
    }
}

Ack HostSession::status(int extraMs)
{
    for (;;) {
        sendFrame(FrameType::Status, nextRequest_++, {});
        const auto deadline = Clock::now()
            + std::chrono::milliseconds(replyWaitMs(unackedBytes() + frameWireSize(0),
                                                    frameWireSize(18)));
        // Any acknowledgement that comes now tells where the register stands.
        while (auto f = receive(deadline)) {
            if (f->type != FrameType::Ack)
                continue;
            try {
                const Ack a = decodeAck(f->payload);
                if (a.session != session_)
                    continue;
                applyAck(a);
                return a;
            } catch (const MalformedPayload&) {
            }
        }
        backOff();
        if (silentTooLong(extraMs))
            noAnswer();
    }
}

void HostSession::hello(const std::string& model)
{
    static thread_local std::mt19937 rng(std::random_device {}());
    session_ = uint16_t(rng());
    receiver_ = FrameReceiver();
    skippedAtLastHeard_ = 0;
    queued_.clear();
    window_.clear();
    nextSeq_ = 0;
    dataFramesSent_ = 0;
    lastHeard_ = Clock::now();

    Hello h;
    h.session = session_;
    h.model = model;
    const Frame f = request(FrameType::Hello, encode(h), FrameType::HelloReply, 64, 0);
    try {
        hello_ = decodeHelloReply(f.payload);
    } catch (const MalformedPayload&) {
        throw Failure(Code::Register, QStringLiteral("A pénztárgép érthetetlen választ adott (%1).")
                                          .arg(portLabel));
    }
    sessionOpen_ = true;
    summary_.departments = hello_.departments;
    if (hello_.version != kProtocolVersion)
        throw Failure(Code::Register,
                      QStringLiteral("A pénztárgép programja (%1. változat) nem ehhez a "
                                     "feltöltőhöz készült (%2. változat). Kérje a szerviz "
                                     "segítségét!").arg(hello_.version).arg(kProtocolVersion));
    if (!model.empty() && hello_.model != model)
        throw Failure(Code::Register,
                      QStringLiteral("A pénztárgép típusa (%1) nem az, amelyik a KONFIG.TXT-ben "
                                     "szerepel (%2). Ellenőrizze, jó pénztárgéphez "
                                     "csatlakozik-e!")
                          .arg(QString::fromLatin1(hello_.model.c_str()),
                               QString::fromLatin1(model.c_str())));
}

std::vector<DigestReply> HostSession::queryDigests(const std::vector<DigestQuery>& qs)
{
    // Queries are read-only, so all go out at once and unanswered ones are simply asked again.
    std::vector<std::optional<DigestReply>> replies(qs.size());
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::map<uint8_t, size_t> bySeq;
        size_t outBytes = unackedBytes(), inBytes = 0;
        for (size_t i = 0; i < qs.size(); ++i) {
            if (replies[i])
                continue;
            const uint8_t seq = nextRequest_++;
            bySeq[seq] = i;
            const Bytes payload = encode(qs[i]);
            sendFrame(FrameType::Digest, seq, payload);
            outBytes += frameWireSize(payload.size());
            inBytes += frameWireSize(5 + 5 * size_t(qs[i].count));
        }
        if (bySeq.empty())
            break;
        if (attempt > 0)
            backOff();
        const auto deadline = Clock::now() + std::chrono::milliseconds(replyWaitMs(outBytes, inBytes));
        while (!bySeq.empty()) {
            auto f = receive(deadline);
            if (!f)
                break;
            if (f->type != FrameType::DigestReply) {
                absorb(*f);
                continue;
            }
            auto it = bySeq.find(f->seq);
            if (it == bySeq.end())
                continue;
            try {
                DigestReply r = decodeDigestReply(f->payload);
                const DigestQuery& q = qs[it->second];
                if (r.query.first == q.first && r.query.span == q.span && r.query.count == q.count) {
                    replies[it->second] = std::move(r);
                    bySeq.erase(it);
                }
            } catch (const MalformedPayload&) {
            }
        }
    }
    std::vector<DigestReply> out;
    for (auto& r : replies) {
        if (!r)
            noAnswer();
        out.push_back(std::move(*r));
    }
    return out;
}

std::vector<Op> HostSession::planFull(const Memory& articles, bool clearFirst)
{
    std::vector<Op> ops;
    if (clearFirst) {
        Op c;
        c.kind = Op::Clear;
        c.plu = 0;
        c.last = 0xffff;
        ops.push_back(c);
        summary_.clearedRanges.push_back({0, 0xffff});
        summary_.deleted = int(hello_.memory.count);
    }
    for (const auto& [plu, a] : articles) {
        Op op;
        op.article = a;
        ops.push_back(std::move(op));
        summary_.sentPlus.insert(plu);
    }
    summary_.fullUpload = true;
    return ops;
}

std::vector<Op> HostSession::planDifference(const Memory& articles)
{
    std::vector<Op> ops;
    auto upsertRange = [&](uint32_t first, uint32_t span) {
        for (auto it = articles.lower_bound(first); it != articles.end() && it->first < first + span; ++it) {
            Op op;
            op.article = it->second;
            ops.push_back(std::move(op));
            summary_.sentPlus.insert(it->first);
        }
    };
    // PLU numbers no digest range covers: the register holds none of them, so send them as
    // they are and let it judge them.
    for (const auto& [plu, a] : articles)
        if (plu < 1 || plu >= 1 + kTopSpan * kTopRanges)
            upsertRange(plu, 1);

    // Level by level: ranges of 128 PLUs, then 8, then single PLUs, descending only into
    // ranges that differ.
    std::vector<DigestQuery> qs;
    for (uint32_t i = 0; i < kTopRanges; i += kMaxDigestsPerReply)
        qs.push_back({uint16_t(1 + i * kTopSpan), uint16_t(kTopSpan),
                      uint8_t(std::min<uint32_t>(kMaxDigestsPerReply, kTopRanges - i))});
    while (!qs.empty()) {
        const std::vector<DigestReply> replies = queryDigests(qs);
        std::vector<DigestQuery> nextQs;
        for (const DigestReply& r : replies) {
            for (uint32_t i = 0; i < r.query.count; ++i) {
                const uint32_t first = r.query.first + i * r.query.span;
                const uint32_t span = r.query.span;
                const RangeDigest mine = rangeDigest(articles, first, span);
                const RangeDigest& theirs = r.digests[i];
                if (mine == theirs)
                    continue;
                if (theirs.count == 0) {
                    upsertRange(first, span);
                } else if (mine.count == 0) {
                    Op op;
                    if (span == 1) {
                        op.kind = Op::Delete;
                        op.plu = first;
                        summary_.deletedPlus.push_back(first);
                    } else {
                        op.kind = Op::Clear;
                        op.plu = first;
                        op.last = first + span - 1;
                        summary_.clearedRanges.push_back({op.plu, op.last});
                    }
                    summary_.deleted += int(theirs.count);
                    ops.push_back(op);
                } else if (span == 1) {
                    upsertRange(first, 1);
                } else {
                    const uint32_t cs = childSpan(span);
                    nextQs.push_back({uint16_t(first), uint16_t(cs), uint8_t(span / cs)});
                }
            }
        }
        qs = std::move(nextQs);
    }
    return ops;
}

// The register holds exactly `held`: the operations follow from comparing the two lists.
std::vector<Op> HostSession::planFromKnown(const Memory& held, const Memory& articles)
{
    std::vector<Op> ops;
    // Runs of held PLUs with no article between them go as one Clear.
    uint32_t runFirst = 0, runLast = 0, runCount = 0;
    auto flushRun = [&] {
        if (runCount == 0)
            return;
        Op op;
        op.plu = runFirst;
        if (runCount == 1) {
            op.kind = Op::Delete;
            summary_.deletedPlus.push_back(runFirst);
        } else {
            op.kind = Op::Clear;
            op.last = runLast;
            summary_.clearedRanges.push_back({runFirst, runLast});
        }
        summary_.deleted += int(runCount);
        ops.push_back(op);
        runCount = 0;
    };
    auto h = held.begin();
    for (const auto& [plu, a] : articles) {
        for (; h != held.end() && h->first < plu; ++h) {
            if (runCount == 0)
                runFirst = h->first;
            runLast = h->first;
            ++runCount;
        }
        flushRun();
        const bool same = h != held.end() && h->first == plu && h->second == a;
        if (h != held.end() && h->first == plu)
            ++h;
        if (same)
            continue;
        Op op;
        op.article = a;
        ops.push_back(std::move(op));
        summary_.sentPlus.insert(plu);
    }
    for (; h != held.end(); ++h) {
        if (runCount == 0)
            runFirst = h->first;
        runLast = h->first;
        ++runCount;
    }
    flushRun();
    summary_.fromLastUpload = true;
    return ops;
}

size_t HostSession::unackedBytes() const
{
    size_t n = 0;
    for (const auto& f : window_)
        if (!f.acked)
            n += f.wire.size();
    return n;
}

void HostSession::transmit(InFlight& f)
{
    const size_t ahead = unackedBytes() - (f.tries > 0 && !f.acked ? f.wire.size() : 0);
    f.wireMs = timing_.bytesMs(ahead + f.wire.size() + frameWireSize(18));
    f.sentAt = Clock::now();
    f.deadline = f.sentAt + std::chrono::milliseconds(f.wireMs + slackMs_);
    f.txOrder = ++txCounter_;
    ++f.tries;
    summary_.bytesOut += f.wire.size();
    if (!line_.write(f.wire))
        throw Failure(Code::Port,
                      QStringLiteral("Írási hiba a soros vonalon (%1). Ellenőrizze a kábelt és "
                                     "a port beállítását!").arg(portLabel));
}

void HostSession::applyAck(const Ack& a)
{
    if (a.session != session_)
        return;
    uint64_t newest = 0;
    for (auto& f : window_) {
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
        if (f.tries == 1) {
            // Only first transmissions tell how long the register takes (a retransmitted
            // frame's acknowledgement may answer either copy).
            const double sample = std::max(
                0.0, std::chrono::duration<double, std::milli>(Clock::now() - f.sentAt).count()
                         - f.wireMs);
            if (turnaroundMs_ < 0) {
                turnaroundMs_ = sample;
                turnaroundVarMs_ = sample / 2;
            } else {
                turnaroundVarMs_ = (3 * turnaroundVarMs_ + std::abs(sample - turnaroundMs_)) / 4;
                turnaroundMs_ = (7 * turnaroundMs_ + sample) / 8;
            }
            slackMs_ = std::clamp(int(turnaroundMs_ + 4 * turnaroundVarMs_), kMinSlackMs,
                                  kMaxSlackMs);
        }
        newest = std::max(newest, f.txOrder);
        if (f.tries == 1 && ++cleanStreak_ >= 16) {
            maxPayload_ = std::min(kMaxPayload, maxPayload_ + 24);
            cleanStreak_ = 0;
        }
    }
    // A frame sent after one that is still missing got through: the missing one was lost.
    for (auto& f : window_) {
        if (!f.acked && f.txOrder < newest) {
            ++summary_.retransmissions;
            maxPayload_ = std::max(kMinPayload, maxPayload_ * 3 / 4);
            cleanStreak_ = 0;
            if (f.tries >= kMaxFrameTries)
                throw Failure(Code::Transfer,
                              QStringLiteral("A soros vonal túl zajos (%1): az adatok ismételt "
                                             "küldés után sem jutottak át. Ellenőrizze a kábelt, "
                                             "vagy válasszon kisebb sebességet!").arg(portLabel));
            transmit(f);
        }
    }
    while (!window_.empty() && window_.front().acked)
        window_.pop_front();
}

void HostSession::sendOps(const std::vector<Op>& ops)
{
    int records = 0;
    for (const auto& op : ops)
        if (op.kind != Op::Clear)
            ++records;
    progress_.total = records;
    progress_.done = 0;

    const size_t maxInflight = std::max<size_t>(2048, timing_.baud / 10);
    // One compressed stream for the whole list, cut into frames as the window allows.
    const CompressedOps stream = compressOps(ops);
    size_t at = 0, nextOp = 0;
    for (;;) {
        // Fill the window.
        while (at < stream.stream.size() && int(window_.size()) < kWindowFrames
               && unackedBytes() < maxInflight) {
            InFlight f;
            f.seq = nextSeq_++;
            const size_t n = std::min(maxPayload_, stream.stream.size() - at);
            const Bytes payload(stream.stream.begin() + ptrdiff_t(at),
                                stream.stream.begin() + ptrdiff_t(at + n));
            at += n;
            // The operations the register can execute once it has this frame.
            for (; nextOp < ops.size() && stream.opEnds[nextOp] <= at; ++nextOp) {
                if (ops[nextOp].kind != Op::Clear)
                    ++f.records;
                if (ops[nextOp].kind == Op::Upsert)
                    ++f.upserts;
            }
            f.wire = encodeFrame(Frame {FrameType::Data, f.seq, payload});
            ++dataFramesSent_;
            window_.push_back(std::move(f));
            transmit(window_.back());
        }
        if (window_.empty() && at >= stream.stream.size())
            break;

        Clock::time_point earliest = Clock::time_point::max();
        for (const auto& f : window_)
            if (!f.acked)
                earliest = std::min(earliest, f.deadline);
        if (auto f = receive(earliest)) {
            absorb(*f);
            continue;
        }
        // Something is overdue: ask where the register stands before sending anything again.
        const Ack a = status();
        if (a.state != SessionState::Open)
            throw Failure(Code::Transfer,
                          QStringLiteral("A pénztárgép megszakította a feltöltést (%1). "
                                         "Próbálja újra!").arg(portLabel));
        const auto now = Clock::now();
        bool lost = false;
        for (auto& f : window_) {
            if (f.acked || f.deadline > now)
                continue;
            if (f.tries >= kMaxFrameTries)
                throw Failure(Code::Transfer,
                              QStringLiteral("A soros vonal túl zajos (%1): az adatok ismételt "
                                             "küldés után sem jutottak át. Ellenőrizze a kábelt, "
                                             "vagy válasszon kisebb sebességet!").arg(portLabel));
            ++summary_.retransmissions;
            lost = true;
            transmit(f);
        }
        if (lost) {
            maxPayload_ = std::max(kMinPayload, maxPayload_ * 3 / 4);
            cleanStreak_ = 0;
            backOff();
        }
    }
    summary_.dataFrames = int(dataFramesSent_);
}

HostSession::CommitOutcome HostSession::commit(const Memory& articles)
{
    Commit c;
    c.dataFrames = dataFramesSent_;
    c.expected = memoryDigest(articles);
    const Bytes payload = encode(c);
    const size_t replyMax = 12 + 7 * kMaxRejectsReported;
    for (;;) {
        const uint8_t seq = nextRequest_++;
        sendFrame(FrameType::Commit, seq, payload);
        const auto deadline = Clock::now()
            + std::chrono::milliseconds(replyWaitMs(frameWireSize(payload.size()),
                                                    frameWireSize(replyMax))
                                        + LineTiming::kCommitMs);
        std::optional<CommitReply> reply;
        while (auto f = receive(deadline, false)) {
            if (f->type == FrameType::CommitReply && f->seq == seq) {
                try {
                    reply = decodeCommitReply(f->payload);
                    break;
                } catch (const MalformedPayload&) {
                }
            } else {
                absorb(*f);
            }
        }
        if (!reply) {
            // The answer may be lost, not the commit: ask before committing again.
            const Ack a = status(LineTiming::kCommitMs);
            if (a.state == SessionState::Committed && a.memory == c.expected) {
                sessionOpen_ = false;
                summary_.registerCount = int(a.memory.count);
                return CommitOutcome::Done;
            }
            if (a.state != SessionState::Open)
                throw Failure(Code::Transfer,
                              QStringLiteral("A pénztárgép megszakította a feltöltést (%1). "
                                             "Próbálja újra!").arg(portLabel));
            if (silentTooLong(LineTiming::kCommitMs))
                noAnswer();
            continue;
        }
        switch (reply->result) {
        case CommitReply::Committed:
            sessionOpen_ = false;
            if (!(reply->memory == c.expected))
                throw Failure(Code::Transfer,
                              QStringLiteral("A pénztárgép memóriája a feltöltés után nem egyezik "
                                             "az ARTICLE.TXT tartalmával. Töltse fel újra!"));
            summary_.registerCount = int(reply->memory.count);
            return CommitOutcome::Done;
        case CommitReply::Rejected: {
            sessionOpen_ = false;
            summary_.rejections = reply->rejections;
            summary_.rejectedCount = int(reply->rejectedCount);
            QString text;
            if (!reply->rejections.empty()) {
                const Rejection& r = reply->rejections.front();
                text = QStringLiteral("A pénztárgép elutasította a(z) %1 PLU-t: %2.")
                           .arg(r.plu, 5, 10, QLatin1Char('0'))
                           .arg(reasonText(r, summary_.departments));
            } else {
                text = QStringLiteral("A pénztárgép elutasított PLU-kat.");
            }
            if (reply->rejectedCount > 1)
                text += QStringLiteral(" Összesen %1 PLU-t utasított el (lásd OUT.TXT).")
                            .arg(reply->rejectedCount);
            text += QStringLiteral(" A pénztárgép PLU-i nem változtak. Javítsa a terméket, majd "
                                   "töltse fel újra!");
            throw Failure(Code::Rejected, text);
        }
        case CommitReply::Mismatch:
            sessionOpen_ = false;
            return CommitOutcome::Mismatch;
        case CommitReply::FramesMissing:
        case CommitReply::NoSession:
            sessionOpen_ = false;
            throw Failure(Code::Transfer,
                          QStringLiteral("A pénztárgép nem kapott meg minden adatot (%1); a PLU-i "
                                         "nem változtak. Próbálja újra!").arg(portLabel));
        case CommitReply::StorageFailed:
            sessionOpen_ = false;
            throw Failure(Code::Transfer,
                          QStringLiteral("A pénztárgép nem tudta eltárolni a PLU-kat; a régi "
                                         "PLU-k maradtak meg. Próbálja újra!"));
        }
    }
}

void HostSession::abortQuietly()
{
    if (!sessionOpen_)
        return;
    sessionOpen_ = false;
    try {
        sendFrame(FrameType::Abort, nextRequest_++, {});
        const auto deadline = Clock::now()
            + std::chrono::milliseconds(replyWaitMs(frameWireSize(0), frameWireSize(0)));
        while (auto f = receive(deadline, false))
            if (f->type == FrameType::AbortReply)
                break;
    } catch (...) {
        // The register drops an unfinished session on its own at the next handshake.
    }
}

void HostSession::run(const Memory& articles, const std::string& model,
                      const Memory* lastUploaded)
{
    summary_ = Summary();
    summary_.records = int(articles.size());
    progress_.total = int(articles.size());
    progress_.done = 0;
    try {
        hello(model);
        const RangeDigest mine = memoryDigest(articles);
        std::vector<Op> ops;
        if (hello_.memory == mine)
            ;  // the register already holds exactly this list: the commit only checks it
        else if (hello_.memory.count == 0)
            ops = planFull(articles, false);
        else if (lastUploaded && memoryDigest(*lastUploaded) == hello_.memory)
            ops = planFromKnown(*lastUploaded, articles);
        else
            ops = planDifference(articles);
        sendOps(ops);
        if (commit(articles) == CommitOutcome::Done)
            return;
        // The register's memory did not match after the difference was applied (a digest
        // collision, or it changed meanwhile): replace everything once.
        summary_ = Summary();
        summary_.records = int(articles.size());
        hello(model);
        sendOps(planFull(articles, true));
        if (commit(articles) == CommitOutcome::Done)
            return;
        throw Failure(Code::Transfer,
                      QStringLiteral("A pénztárgép memóriája a feltöltés után sem egyezett az "
                                     "ARTICLE.TXT tartalmával; a PLU-i nem változtak. Töltse fel "
                                     "újra!"));
    } catch (...) {
        summary_.correctedBytes = receiver_.stats().correctedBytes;
        abortQuietly();
        throw;
    }
}

} // namespace rexon
