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

constexpr int kSilenceMs = 2500;      // a register silent this long (beyond line time) is gone
constexpr int kHelloExtraMs = 1500;   // the handshake repeats more often: a little longer
constexpr int kBudgetBaseMs = 10000;  // each phase: this plus its line time several times over
constexpr int kBudgetLineFactor = 8;
// Once the register has answered in this upload, silence ends it only after this many requests
// in a row got no byte back: on a lossy line a few requests in a row are lost outright.
constexpr int kSilentAttempts = 12;
constexpr int kMinSlackMs = 100;  // scheduling jitter of both ends, as TCP's minimum
constexpr int kMaxSlackMs = 2000;
constexpr int kMaxFrameTries = 16;    // a data frame that fails this often: the line is unusable
constexpr size_t kMinPayload = 32;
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
        return QStringLiteral("a gyüjtő (%1) nincs beállítva a pénztárgépen (1–%2)")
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

// Every phase gets the time its bytes take at the line speed several times over, plus a fixed
// allowance: a line that is slower than that is not worth waiting for.
void HostSession::setDeadline(uint64_t wireBytes)
{
    budgetMs_ = kBudgetBaseMs + kBudgetLineFactor * timing_.bytesMs(wireBytes);
    deadline_ = Clock::now() + std::chrono::milliseconds(budgetMs_);
}

HostSession::Waiting HostSession::startWaiting() const
{
    return {Clock::now(), summary_.bytesIn, receiver_.stats().skippedBytes, 0};
}

// After an unanswered attempt: goes on only while the register may still answer.
void HostSession::judge(Waiting& w, int extraMs)
{
    ++w.attempts;
    const auto now = Clock::now();
    if (now >= deadline_)
        overdue(w);
    const int limit = kSilenceMs + extraMs
        + timing_.bytesMs(unackedBytes() + 2 * frameWireSize(kMaxPayload));
    if (now - w.start < std::chrono::milliseconds(limit))
        return;
    if (summary_.bytesIn == w.bytesIn) {
        if (sessionOpen_ && w.attempts < kSilentAttempts)
            return;
        noAnswer(w);
    }
    if (w.stray > 0 && receiver_.stats().skippedBytes == w.skipped)
        throw Failure(Code::Transfer,
                      QStringLiteral("A pénztárgép nem a kérdésekre válaszol (%1): a válaszai "
                                     "nem ehhez a feltöltéshez tartoznak. Kapcsolja ki és be a "
                                     "pénztárgépet, majd próbálja újra!").arg(portLabel));
    // Only garbage, or garbage and stray frames: a line that loses bytes. Worth trying until
    // the upload's deadline.
}

void HostSession::noAnswer(const Waiting& w) const
{
    // A few stray bytes happen on any line (plugging in, a register starting up); more than
    // a frame's header of garbage is a register talking through a bad line or at another speed.
    if (receiver_.stats().skippedBytes - w.skipped > kNoiseBytes)
        overdue(w);
    throw Failure(Code::NoAnswer,
                  QStringLiteral("Nincs válasz a pénztárgéptől (%1). Ellenőrizze, hogy a "
                                 "pénztárgép be van-e kapcsolva, a kábel csatlakozik-e, és a "
                                 "beállított port és sebesség egyezik-e a pénztárgépével, majd "
                                 "próbálja újra!")
                      .arg(portLabel));
}

// Answers came, but spoilt: the line, not a silent register.
void HostSession::overdue(const Waiting& w) const
{
    if (summary_.bytesIn == w.bytesIn)
        throw Failure(Code::NoAnswer,
                      QStringLiteral("Nincs válasz a pénztárgéptől (%1). Ellenőrizze, hogy a "
                                     "pénztárgép be van-e kapcsolva, a kábel csatlakozik-e, és a "
                                     "beállított port és sebesség egyezik-e a pénztárgépével, "
                                     "majd próbálja újra!")
                          .arg(portLabel));
    throw Failure(Code::Transfer,
                  QStringLiteral("A soros vonal zajos (%1): a pénztárgép válaszol, de a "
                                 "válaszai hibásan érkeznek, így a feltöltés a kiszabott %2 "
                                 "másodperc alatt sem sikerült. Ellenőrizze a kábelt, és hogy "
                                 "a beállított sebesség egyezik-e a pénztárgépével; ha igen, "
                                 "válasszon kisebb sebességet!")
                      .arg(portLabel)
                      .arg((budgetMs_ + 999) / 1000));
}

void HostSession::sendFrame(FrameType type, uint8_t seq, const Bytes& payload)
{
    sendBytes(encodeFrame(Frame {type, seq, payload}));
}

void HostSession::sendBytes(const Bytes& wire)
{
    summary_.bytesOut += wire.size();
    // The bytes queue up in the port and leave at the line's speed.
    lineFreeAt_ = std::max(lineFreeAt_, Clock::now())
        + std::chrono::microseconds(int64_t(double(wire.size()) * timing_.byteMs() * 1000));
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
        if (auto f = receiver_.next())
            return f;
        if (giveUp_ && giveUp_->load())
            throw Abandoned {};
        // Once a commit is out, a cancel would leave the outcome unknown: it waits for it.
        if (cancellable && !outcomePending_ && progress_.cancel.load())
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

// An acknowledgement after the handshake: one of another session, or of none, means the
// register restarted (or never had ours).
void HostSession::noteAck(const Ack& a)
{
    if (!sessionOpen_)
        return;
    if (a.session != session_ || a.state == SessionState::None)
        throw SessionLost {};
    applyAck(a);
}

// Frames that arrive while waiting for something else: acknowledgements still count.
// Returns false for a frame that tells nothing about this session.
bool HostSession::absorb(const Frame& f)
{
    if (f.type != FrameType::Ack || !sessionOpen_)
        return false;
    try {
        noteAck(decodeAck(f.payload));
        return true;
    } catch (const MalformedPayload&) {
        return false;
    }
}

Frame HostSession::request(FrameType type, const Bytes& payload, FrameType replyType,
                           size_t replyPayloadMax, int extraMs, int fixedSlackMs)
{
    std::set<uint8_t> seqs;
    Waiting w = startWaiting();
    for (;;) {
        const uint8_t seq = nextRequest_++;
        seqs.insert(seq);
        sendFrame(type, seq, payload);
        const int lineMs = timing_.bytesMs(unackedBytes() + frameWireSize(payload.size())
                                           + frameWireSize(replyPayloadMax));
        const int waitMs = fixedSlackMs
            ? lineMs + fixedSlackMs
            : replyWaitMs(unackedBytes() + frameWireSize(payload.size()),
                          frameWireSize(replyPayloadMax)) + extraMs;
        const auto deadline = std::min(deadline_, Clock::now() + std::chrono::milliseconds(waitMs));
        while (auto f = receive(deadline)) {
            if (f->type == replyType && seqs.count(f->seq))
                return *f;
            if (!absorb(*f))
                ++w.stray;
        }
        if (!fixedSlackMs)
            backOff();
        judge(w, extraMs);
    }
}

Ack HostSession::status(int extraMs)
{
    Waiting w = startWaiting();
    for (;;) {
        sendFrame(FrameType::Status, nextRequest_++, {});
        const auto deadline = std::min(
            deadline_, Clock::now()
                           + std::chrono::milliseconds(replyWaitMs(unackedBytes() + frameWireSize(0),
                                                                   frameWireSize(32))));
        // Any acknowledgement that comes now tells where the register stands.
        while (auto f = receive(deadline)) {
            if (f->type != FrameType::Ack) {
                ++w.stray;
                continue;
            }
            try {
                const Ack a = decodeAck(f->payload);
                noteAck(a);
                return a;
            } catch (const MalformedPayload&) {
                ++w.stray;
            }
        }
        backOff();
        judge(w, extraMs);
    }
}

void HostSession::pickKey()
{
    static thread_local std::mt19937_64 rng(std::random_device {}());
    session_ = uint16_t(rng());
    key_ = DigestKey {rng(), rng()};
    keyPicked_ = true;
}

void HostSession::open(const std::string& model, const std::atomic<bool>* giveUp)
{
    summary_ = Summary();
    outcomePending_ = false;
    opened_ = false;
    giveUp_ = giveUp;
    try {
        hello(model);
    } catch (...) {
        giveUp_ = nullptr;
        summary_.correctedBytes += receiver_.stats().correctedBytes;
        throw;
    }
    giveUp_ = nullptr;
    opened_ = true;
}

void HostSession::hello(const std::string& model)
{
    if (!keyPicked_)
        pickKey();
    keyPicked_ = false;
    sessionOpen_ = false;
    summary_.correctedBytes += receiver_.stats().correctedBytes;
    receiver_ = FrameReceiver();
    queued_.clear();
    window_.clear();
    nextSeq_ = 0;
    dataFramesSent_ = 0;
    ++summary_.sessions;

    Hello h;
    h.session = session_;
    h.key = key_;
    h.model = model;
    const Bytes payload = encode(h);
    setDeadline(16 * (frameWireSize(payload.size()) + frameWireSize(64)));
    // A lost Hello costs nothing to repeat: the handshake asks again at a steady pace, so that
    // a line that loses bytes gets many tries before the register counts as silent.
    const Frame f = request(FrameType::Hello, payload, FrameType::HelloReply, 64,
                            kHelloExtraMs, LineTiming::kTurnaroundMs);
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
    setDeadline(wire);
    Waiting w = startWaiting();
    while (!byRequest.empty()) {
        size_t outBytes = unackedBytes(), inBytes = 0;
        for (const auto& [request, i] : byRequest) {
            const Bytes payload = encode(qs[i]);
            sendFrame(FrameType::Digest, nextRequest_++, payload);
            ++summary_.digestQueries;
            outBytes += frameWireSize(payload.size());
            inBytes += frameWireSize(7 + 5 * size_t(qs[i].count));
        }
        const auto deadline = std::min(
            deadline_, Clock::now() + std::chrono::milliseconds(replyWaitMs(outBytes, inBytes)));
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
                    continue;  // an answer to a question asked twice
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
            w = startWaiting();  // answers came: the register is there
        backOff();
        judge(w, 0);
    }
    std::vector<DigestReply> out;
    for (auto& r : replies)
        out.push_back(std::move(*r));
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
            // A range whose sub-ranges mostly differ (both sides holding records in them) goes
            // whole: asking for each of its PLUs would cost more than sending them.
            if (r.query.span == childSpan(kTopSpan) && r.query.count > 1) {
                uint32_t mixed = 0;
                for (uint32_t i = 0; i < r.query.count; ++i) {
                    const RangeDigest mine =
                        rangeDigest(articles, r.query.first + i * r.query.span, r.query.span);
                    const RangeDigest& theirs = r.digests[i];
                    mixed += !(mine == theirs) && mine.count > 0 && theirs.count > 0;
                }
                if (2 * mixed > r.query.count) {
                    const uint32_t span = uint32_t(r.query.span) * r.query.count;
                    Op op;
                    op.kind = Op::Clear;
                    op.plu = r.query.first;
                    op.last = r.query.first + span - 1;
                    summary_.clearedRanges.push_back({op.plu, op.last});
                    ops.push_back(op);
                    upsertRange(r.query.first, span);
                    continue;
                }
            }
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
HostSession::Plan HostSession::planFromKnown(const Memory& held, const Memory& articles,
                                             bool compress)
{
    Plan plan;
    std::vector<Op>& ops = plan.ops;
    // Runs of held PLUs with no article between them go as one Clear.
    uint32_t runFirst = 0, runLast = 0, runCount = 0;
    auto flushRun = [&] {
        if (runCount == 0)
            return;
        Op op;
        op.plu = runFirst;
        if (runCount == 1) {
            op.kind = Op::Delete;
            plan.deletedPlus.push_back(runFirst);
        } else {
            op.kind = Op::Clear;
            op.last = runLast;
            plan.clearedRanges.push_back({runFirst, runLast});
        }
        plan.deleted += int(runCount);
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
        plan.sentPlus.insert(plu);
    }
    for (; h != held.end(); ++h) {
        if (runCount == 0)
            runFirst = h->first;
        runLast = h->first;
        ++runCount;
    }
    flushRun();
    if (compress)
        plan.stream = compressOps(ops);
    return plan;
}

void HostSession::usePlan(const Plan& plan)
{
    summary_.sentPlus.insert(plan.sentPlus.begin(), plan.sentPlus.end());
    summary_.deletedPlus.insert(summary_.deletedPlus.end(), plan.deletedPlus.begin(),
                                plan.deletedPlus.end());
    summary_.clearedRanges.insert(summary_.clearedRanges.end(), plan.clearedRanges.begin(),
                                  plan.clearedRanges.end());
    summary_.deleted += plan.deleted;
    summary_.fromLastUpload = true;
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
    f.sentAt = Clock::now();
    f.txOrder = ++txCounter_;
    ++f.tries;
    // Sent again on a line that loses frames: in pieces of the current, smaller frame size,
    // so that each piece has the better chance of getting through.
    const size_t pieceSize = maxPayload_ - 1;
    if (f.tries == 1 || f.data.size() <= pieceSize) {
        sendBytes(f.wire);
    } else {
        const size_t count = std::min<size_t>(kMaxPieces, (f.data.size() + pieceSize - 1) / pieceSize);
        for (size_t i = 0; i < count; ++i) {
            Bytes payload {pieceByte(int(i), int(count))};
            payload.insert(payload.end(), f.data.begin() + ptrdiff_t(f.data.size() * i / count),
                           f.data.begin() + ptrdiff_t(f.data.size() * (i + 1) / count));
            sendBytes(encodeFrame(Frame {FrameType::Data, f.seq, payload}));
        }
    }
    // It has arrived once everything written before it, copies sent again included, has
    // crossed the line; its acknowledgement follows.
    const auto answered = lineFreeAt_ + std::chrono::milliseconds(timing_.bytesMs(frameWireSize(18)));
    f.wireMs = int(std::chrono::ceil<std::chrono::milliseconds>(answered - f.sentAt).count());
    f.deadline = answered + std::chrono::milliseconds(slackMs_);
    f.sendings.emplace_back(f.txOrder, answered);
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

void HostSession::sendOps(const std::vector<Op>& ops, const CompressedOps* compressed)
{
    int records = 0;
    for (const auto& op : ops)
        if (op.kind != Op::Clear)
            ++records;
    progress_.total = records;
    progress_.done = 0;

    const size_t maxInflight = std::max<size_t>(2048, timing_.baud / 10);
    // One compressed stream for the whole list, cut into frames as the window allows.
    const CompressedOps stream = compressed ? *compressed : compressOps(ops);
    {
        // The data, its acknowledgements, the check and the commit.
        const uint64_t frames = stream.stream.size() / kMaxPayload + 1;
        setDeadline(stream.stream.size() + frames * (frameWireSize(0) + frameWireSize(32))
                    + 4 * frameWireSize(kMaxPayload));
    }
    Waiting w = startWaiting();
    size_t at = 0, nextOp = 0;
    for (;;) {
        // Fill the window.
        while (at < stream.stream.size() && int(window_.size()) < kWindowFrames
               && unackedBytes() < maxInflight) {
            InFlight f;
            f.seq = nextSeq_++;
            const size_t n = std::min(maxPayload_ - 1, stream.stream.size() - at);
            f.data.assign(stream.stream.begin() + ptrdiff_t(at),
                          stream.stream.begin() + ptrdiff_t(at + n));
            Bytes payload {pieceByte(0, 1)};
            payload.insert(payload.end(), f.data.begin(), f.data.end());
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
        if (auto f = receive(std::min(earliest, deadline_))) {
            if (absorb(*f))
                w = startWaiting();
            continue;
        }
        if (Clock::now() >= deadline_)
            overdue(w);
        // Something is overdue: ask where the register stands before sending anything again.
        const Ack a = status();
        if (a.state != SessionState::Open)
            throw Failure(Code::Transfer,
                          QStringLiteral("A pénztárgép megszakította a feltöltést (%1). "
                                         "Próbálja újra!").arg(portLabel));
        const auto now = Clock::now();
        std::vector<InFlight*> lost;
        for (auto& f : window_) {
            if (f.acked || f.deadline > now)
                continue;
            if (f.tries >= kMaxFrameTries)
                throw Failure(Code::Transfer,
                              QStringLiteral("A soros vonal túl zajos (%1): az adatok ismételt "
                                             "küldés után sem jutottak át. Ellenőrizze a kábelt, "
                                             "vagy válasszon kisebb sebességet!").arg(portLabel));
            lost.push_back(&f);
        }
        // Smaller first, by a quarter for each lost frame, so that what is sent again goes in
        // the smaller pieces. The allowance stays: a lost frame says the line loses bytes, not
        // that the register is slow (the acknowledgements' turnaround tells that, and status()
        // backs off).
        for (size_t i = 0; i < lost.size(); ++i) {
            maxPayload_ = std::max(kMinPayload, maxPayload_ * 3 / 4);
            cleanStreak_ = 0;
        }
        for (InFlight* f : lost) {
            ++summary_.retransmissions;
            transmit(*f);
        }
    }
    summary_.dataFrames = int(dataFramesSent_);
}

// The register reports the keyed digest of what it staged; only when that equals the host's own
// does the commit go out, carrying the digest as the confirmation.
HostSession::CommitOutcome HostSession::finish(const Memory& articles)
{
    const MemoryDigest mine = keyedDigest(articles, key_);
    Check c;
    c.dataFrames = dataFramesSent_;
    const size_t replyMax = 20 + 7 * size_t(kMaxRejectionsPerReply);
    CheckReply reply;
    for (;;) {
        const Frame f = request(FrameType::Check, encode(c), FrameType::CheckReply, replyMax, 0);
        try {
            reply = decodeCheckReply(f.payload);
            break;
        } catch (const MalformedPayload&) {
            // Spoilt beyond its checks: ask again, within the same deadline.
        }
    }
    switch (reply.result) {
    case CheckReply::NoSession:
        throw SessionLost {};
    case CheckReply::FramesMissing:
        throw Failure(Code::Transfer,
                      QStringLiteral("A pénztárgép nem kapott meg minden adatot (%1); a PLU-i "
                                     "nem változtak. Próbálja újra!").arg(portLabel));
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
        QString text;
        if (!summary_.rejections.empty()) {
            const Rejection& r = summary_.rejections.front();
            text = QStringLiteral("A pénztárgép elutasította a(z) %1 PLU-t: %2.")
                       .arg(r.plu, 5, 10, QLatin1Char('0'))
                       .arg(reasonText(r, summary_.departments));
        } else {
            text = QStringLiteral("A pénztárgép elutasított PLU-kat.");
        }
        if (summary_.rejectedCount > 1)
            text += QStringLiteral(" Összesen %1 PLU-t utasított el (lásd OUT.TXT).")
                        .arg(summary_.rejectedCount);
        text += QStringLiteral(" A pénztárgép PLU-i nem változtak. Javítsa a terméket, majd "
                               "töltse fel újra!");
        throw Failure(Code::Rejected, text);
    }
    case CheckReply::Ready:
        break;
    }
    if (!(reply.staged == mine))
        return CommitOutcome::Mismatch;
    summary_.deleted = int(reply.removed);
    commit(mine);
    return CommitOutcome::Done;
}

void HostSession::commit(const MemoryDigest& mine)
{
    Commit c;
    c.dataFrames = dataFramesSent_;
    c.confirmed = mine;
    const Bytes payload = encode(c);
    outcomePending_ = true;
    Waiting w = startWaiting();
    for (;;) {
        const uint8_t seq = nextRequest_++;
        sendFrame(FrameType::Commit, seq, payload);
        const auto deadline = std::min(
            deadline_, Clock::now()
                           + std::chrono::milliseconds(replyWaitMs(frameWireSize(payload.size()),
                                                                   frameWireSize(16))
                                                       + LineTiming::kCommitMs));
        std::optional<CommitReply> reply;
        while (auto f = receive(deadline, false)) {
            if (f->type == FrameType::CommitReply && f->seq == seq) {
                try {
                    reply = decodeCommitReply(f->payload);
                    break;
                } catch (const MalformedPayload&) {
                }
            } else if (!absorb(*f)) {
                ++w.stray;
            }
        }
        if (!reply) {
            // The answer may be lost, not the commit: ask before committing again. A register
            // that lost the session is asked anew by a handshake (run()).
            const Ack a = status(LineTiming::kCommitMs);
            if (a.state == SessionState::Committed) {
                outcomePending_ = false;
                sessionOpen_ = false;
                if (!(a.memory == mine))
                    throw Failure(Code::Transfer,
                                  QStringLiteral("A pénztárgép memóriája a feltöltés után nem "
                                                 "egyezik az ARTICLE.TXT tartalmával. Töltse fel "
                                                 "újra!"));
                summary_.registerCount = int(a.memory.count);
                return;
            }
            if (a.state != SessionState::Open) {
                // Aborted: the session ended without storing.
                outcomePending_ = false;
                sessionOpen_ = false;
                throw Failure(Code::Transfer,
                              QStringLiteral("A pénztárgép megszakította a feltöltést (%1); a "
                                             "PLU-i nem változtak. Próbálja újra!").arg(portLabel));
            }
            // Still open: the commit has not been stored. Only so long.
            if (Clock::now() - w.start > std::chrono::milliseconds(
                    kSilenceMs + LineTiming::kCommitMs) || Clock::now() >= deadline_) {
                outcomePending_ = false;
                throw Failure(Code::Transfer,
                              QStringLiteral("A pénztárgép nem hajtotta végre a véglegesítést "
                                             "(%1); a PLU-i nem változtak. Kapcsolja ki és be a "
                                             "pénztárgépet, majd próbálja újra!").arg(portLabel));
            }
            continue;
        }
        switch (reply->result) {
        case CommitReply::Committed:
            outcomePending_ = false;
            sessionOpen_ = false;
            if (!(reply->memory == mine))
                throw Failure(Code::Transfer,
                              QStringLiteral("A pénztárgép memóriája a feltöltés után nem egyezik "
                                             "az ARTICLE.TXT tartalmával. Töltse fel újra!"));
            summary_.registerCount = int(reply->memory.count);
            return;
        case CommitReply::NoSession:
            // Perhaps it stored the commit and then restarted: a handshake tells.
            throw SessionLost {};
        case CommitReply::Mismatch:
        case CommitReply::Rejected:
        case CommitReply::FramesMissing:
            outcomePending_ = false;
            sessionOpen_ = false;
            throw Failure(Code::Transfer,
                          QStringLiteral("A pénztárgép nem fogadta el a véglegesítést (%1); a "
                                         "PLU-i nem változtak. Próbálja újra!").arg(portLabel));
        case CommitReply::StorageFailed:
            outcomePending_ = false;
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

void HostSession::run(const Memory& articles, const std::string& model,
                      const Memory* lastUploaded)
{
    run(articles, model, lastUploaded, nullptr);
}

void HostSession::run(const Memory& articles, const std::string& model,
                      const Memory* lastUploaded, const Prepared* known)
{
    // After open() the first pass goes on in its session.
    bool opened = opened_;
    opened_ = false;
    if (!opened) {
        summary_ = Summary();
        outcomePending_ = false;
    }
    summary_.records = int(articles.size());
    progress_.total = int(articles.size());
    progress_.done = 0;
    bool fullPass = false;
    bool rehandshaken = false;
    try {
        for (;;) {
            try {
                if (!opened)
                    hello(model);
                opened = false;
                const bool knownKey = known && known->key == key_;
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
                std::vector<Op> ops;
                const CompressedOps* compressed = nullptr;
                std::optional<Plan> fromLast;
                if (fullPass)
                    ops = planFull(articles, true);
                else if (hello_.memory == mine)
                    ;  // the register already holds exactly this list: the commit only checks it
                else if (hello_.memory.count == 0)
                    ops = planFull(articles, false);
                else if (lastUploaded
                         && (knownKey && known->lastUploaded ? *known->lastUploaded
                                                             : keyedDigest(*lastUploaded, key_))
                             == hello_.memory) {
                    if (known && known->fromLastUpload) {
                        usePlan(*known->fromLastUpload);
                        ops = known->fromLastUpload->ops;
                        compressed = &known->fromLastUpload->stream;
                    } else {
                        fromLast = planFromKnown(*lastUploaded, articles, false);
                        usePlan(*fromLast);
                        ops = std::move(fromLast->ops);
                    }
                } else {
                    ops = planDifference(articles);
                }
                sendOps(ops, compressed);
                if (finish(articles) == CommitOutcome::Done)
                    return;
                // The staged memory is not the article file after the difference was applied
                // (the register changed meanwhile, or a range digest collided): replace
                // everything once.
                if (fullPass)
                    throw Failure(Code::Transfer,
                                  QStringLiteral("A pénztárgép memóriája a feltöltés után sem "
                                                 "egyezett az ARTICLE.TXT tartalmával; a PLU-i nem "
                                                 "változtak. Töltse fel újra!"));
                abortQuietly();
                fullPass = true;
                beginPass();
            } catch (const SessionLost&) {
                sessionOpen_ = false;
                if (rehandshaken)
                    throw Failure(Code::Transfer,
                                  QStringLiteral("A pénztárgép újraindult a feltöltés közben (%1), "
                                                 "az újrakezdés után is; a PLU-i nem változtak. "
                                                 "Ellenőrizze a pénztárgépet és a kábelt, majd "
                                                 "próbálja újra!").arg(portLabel));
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
        throw Failure(f.code() == Code::NoAnswer ? Code::NoAnswer : Code::Transfer,
                      QStringLiteral("A pénztárgép nem válaszolt a véglegesítésre (%1), ezért nem "
                                     "tudni, eltárolta-e az új PLU-kat. A következő feltöltés ezt "
                                     "ellenőrzi: töltse fel újra, amint a pénztárgép válaszol!")
                          .arg(portLabel));
    } catch (...) {
        summary_.correctedBytes += receiver_.stats().correctedBytes;
        abortQuietly();
        throw;
    }
}

} // namespace rexon
