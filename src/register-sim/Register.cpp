/*
 * Plays a cash register's side of the line protocol against an in-memory article store that can
 * also live in a tab-separated file. A Hello opens a session and copies the stored memory into a
 * staging copy. Data frames are joined from pieces, put in sequence, decoded and applied to that
 * copy only. Check reports how the copy stands, and Commit replaces the stored memory with it when
 * the frame count, the rejections and the digest allow. Abort or a restart drops the copy.
 * Configuration switches make the register misbehave at chosen points, so a host can be tried
 * against faults.
 */
#include "register-sim/Register.h"

#include "common/Decimal.h"
#include "common/Errors.h"
#include "common/PluRules.h"
#include "common/TextFile.h"

#include <QFile>
#include <QList>
#include <QSaveFile>

namespace registersim {

using namespace protocol;

// Stops at the first rule broken, so an article yields at most one rejection. The value reported
// is the offending number, or the length in bytes for the name and barcode.
std::optional<Rejection> validate(const Article& a, int departments)
{
    auto reject = [&](Reason r, uint32_t v) { return Rejection{a.plu, r, v}; };
    if (a.plu < uint32_t(plu::kMinNumber) || a.plu > kMaxPlu)
        return reject(Reason::Plu, a.plu);
    if (a.name.size() > kMaxNameBytes)
        return reject(Reason::Name, uint32_t(a.name.size()));
    if (a.vat < uint32_t(plu::kMinVat) || a.vat > uint32_t(plu::kMaxVat))
        return reject(Reason::Vat, a.vat);
    // Widened to 64 bits so that a large unsigned department is not compared as a negative number,
    // nor a signed limit as a huge one.
    if (a.department < uint32_t(plu::kMinDepartment) || int64_t(a.department) > departments)
        return reject(Reason::Department, a.department);
    if (a.price > kMaxPrice)
        return reject(Reason::Price, a.price);
    if (a.decimals > uint32_t(plu::kMaxDecimals))
        return reject(Reason::Decimals, a.decimals);
    if (a.barcode.empty() || a.barcode.size() > size_t(plu::kBarcodeDigits))
        return reject(Reason::Barcode, uint32_t(a.barcode.size()));
    // A non-digit is still reported by length: "12a" gives 3.
    for (char c : a.barcode)
        if (c < '0' || c > '9')
            return reject(Reason::Barcode, uint32_t(a.barcode.size()));
    return std::nullopt;
}

// No file name or no such file means an empty memory, not an error. When two lines carry the same
// PLU, the later one wins.
Memory loadMemory(const QString& fileName)
{
    Memory m;
    if (fileName.isEmpty() || !QFile::exists(fileName))
        return m;
    common::TextFile f = common::TextFile::openRead(fileName);
    while (!f.atEnd()) {
        const QByteArray line = f.readLineBytes();
        // This also skips the heading that saveMemory writes, which starts with '#'.
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> c = line.split('\t');
        // An empty field still counts as a column, because split keeps empty parts.
        if (c.size() != 7)
            throw std::runtime_error("bad memory file line: " + line.toStdString());
        Article a;
        a.plu = c[0].toUInt();
        a.name = c[1].toStdString();
        a.vat = c[2].toUInt();
        a.department = c[3].toUInt();
        a.barcode = c[4].toStdString();
        a.price = c[5].toUInt();
        a.decimals = c[6].toUInt();
        m[a.plu] = a;
    }
    f.close();
    return m;
}

void saveMemory(const QString& fileName, const Memory& m)
{
    // Built in one buffer: the store lies between the commit and its answer, where a
    // register's own slowness would count against the host's figures.
    QByteArray text = "# PLU\tnev\tafa\tgyujto\tEAN\tar\tpd\r\n";
    // 64 bytes a record is only an estimate; longer records cost a regrowth, nothing else.
    text.reserve(text.size() + qsizetype(m.size()) * 64);
    for (const auto& [plu, a] : m) {
        common::appendDecimal(text, plu, 5);
        text += '\t';
        text.append(a.name.data(), qsizetype(a.name.size()));
        text += '\t';
        common::appendDecimal(text, a.vat);
        text += '\t';
        common::appendDecimal(text, a.department);
        text += '\t';
        text.append(a.barcode.data(), qsizetype(a.barcode.size()));
        text += '\t';
        common::appendDecimal(text, a.price);
        text += '\t';
        common::appendDecimal(text, a.decimals);
        text += "\r\n";
    }
    // QSaveFile writes beside the target and replaces it at commit(), so a failed write leaves the
    // previous file whole.
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.commit())
        throw std::runtime_error("cannot write the memory file");
}

Register::Register(RegisterConfig config) : config_(std::move(config))
{
    memory_ = loadMemory(config_.memoryFile);
}

// Hands out a finished session's figures once. Moving from an optional leaves it engaged, so the
// reset is what makes the next call return nothing.
std::optional<SessionStats> Register::takeFinished()
{
    auto f = std::move(finished_);
    finished_.reset();
    return f;
}

// Leaves state_ to the caller. A successful commit must move the staging copy into memory_ before
// calling this, since the record count is taken from memory_ here. Figures not yet taken from an
// earlier session are overwritten.
void Register::endSession(const std::string& result)
{
    stats_.result = result;
    stats_.records = int(memory_.size());
    finished_ = stats_;
    staging_.clear();
    held_.clear();
    pieces_.clear();
}

// Bit k of sack stands for the held frame k + 1 places after the expected one. With 10 expected
// and 11 and 13 held, bits 0 and 2 are set, giving 5. The range test keeps the shift within 32
// bits.
Ack Register::ack() const
{
    Ack a;
    a.session = session_;
    a.nextSeq = expected_;
    for (const auto& [seq, payload] : held_) {
        const int k = seqDistance(expected_, seq) - 1;
        if (k >= 0 && k < 32)
            a.sack |= 1u << k;
    }
    a.state = state_;
    a.framesExecuted = executed_;
    a.memory = keyedDigest(memory_, key_);
    if (config_.foreignSession)
        a.session = uint16_t(session_ ^ 0x5a5a);
    return a;
}

// A single rejection is enough to make the whole commit fail, so the count must survive until the
// next Hello.
void Register::reject(const Rejection& r)
{
    ++rejectedCount_;
    ++stats_.rejected;
    rejections_.push_back(r);
}

void Register::execute(const Bytes& payload)
{
    // Counted even when the stream is already broken: check and commit compare this number with
    // the host's frame count, and would otherwise report missing frames instead of the rejection.
    ++executed_;
    ++stats_.dataFrames;
    if (streamBroken_)
        return;
    std::vector<Op> ops;
    try {
        // One payload may complete no operation or several, as operations may straddle frames.
        ops = stream_->feed(payload);
    } catch (const MalformedPayload&) {
        streamBroken_ = true;
        reject(Rejection{0, Reason::Malformed, 0});
        return;
    }
    for (const Op& op : ops) {
        switch (op.kind) {
        case Op::Upsert:
            if (config_.refusePlus.count(op.article.plu)) {
                reject(Rejection{op.article.plu, Reason::Refused, 0});
            } else if (auto r = validate(op.article, config_.departments)) {
                reject(*r);
            } else {
                staging_[op.article.plu] = op.article;
                // The staged price becomes one more than was sent, so the staged digest differs
                // from that of the sent data.
                if (config_.garblePlus.count(op.article.plu))
                    ++staging_[op.article.plu].price;
                ++stats_.upserts;
            }
            break;
        // erase returns 0 or 1, so deleting an absent PLU is accepted but not counted.
        case Op::Delete: stats_.deletes += int(staging_.erase(op.plu)); break;
        case Op::Clear:
            // Both ends are included: clearing 10 to 20 from 5, 10, 20 and 21 leaves 5 and 21.
            for (auto it = staging_.lower_bound(op.plu); it != staging_.end() && it->first <= op.last;) {
                it = staging_.erase(it);
                ++stats_.deletes;
            }
            break;
        }
    }
}

// All frames are here but the operation stream did not end: the session cannot be trusted.
bool Register::streamComplete(uint32_t dataFrames)
{
    // A session without data frames passes, as no stream was begun. Marking the stream broken also
    // keeps a repeated Check or Commit from adding the same rejection again.
    if (state_ == SessionState::Open && executed_ == dataFrames && executed_ > 0 && !streamBroken_
        && !stream_->finished()) {
        streamBroken_ = true;
        reject(Rejection{0, Reason::Malformed, 0});
    }
    return !streamBroken_;
}

// Runs frames strictly in sequence and holds early ones. If 4 is expected while 5 and 7 are held,
// the arrival of 4 runs 4 and 5, and leaves 7 waiting for 6.
void Register::receiveData(uint8_t seq, const Bytes& bytes)
{
    const int d = seqDistance(expected_, seq);
    if (d == 0) {
        pieces_.erase(seq);
        execute(bytes);
        ++expected_;
        for (auto it = held_.find(expected_); it != held_.end(); it = held_.find(expected_)) {
            execute(it->second);
            held_.erase(it);
            pieces_.erase(expected_);
            ++expected_;
        }
    } else if (d < kWindowFrames) {
        // emplace keeps the first copy held; a second one only adds to the duplicates.
        if (!held_.emplace(seq, bytes).second)
            ++stats_.duplicates;
    } else {
        ++stats_.duplicates; // executed before: acknowledge again, do nothing
    }
}

Frame Register::check(const Frame& f)
{
    const Check c = decodeCheck(f.payload);
    CheckReply r;
    if (state_ != SessionState::Open) {
        r.result = CheckReply::NoSession;
    } else if (executed_ != c.dataFrames) {
        // The counts must match exactly before the staging copy is judged; until then the reply
        // carries no staged digest.
        r.result = CheckReply::FramesMissing;
    } else {
        streamComplete(c.dataFrames);
        if (rejectedCount_ > 0) {
            r.result = CheckReply::Rejected;
            r.rejectedCount = uint32_t(rejectedCount_);
            // The host pages through the list by its starting index. The count is always the full
            // total, even when the index lies past the end and no entries follow.
            for (size_t i = c.firstRejection;
                 i < rejections_.size() && int(r.rejections.size()) < kMaxRejectionsPerReply; ++i)
                r.rejections.push_back(rejections_[i]);
        }
        r.staged = keyedDigest(staging_, key_);
        // Counts stored articles that the staging copy lacks, which are those a commit would
        // remove.
        for (const auto& [plu, a] : memory_)
            r.removed += staging_.count(plu) ? 0 : 1;
    }
    return Frame{FrameType::CheckReply, f.seq, encode(r)};
}

Frame Register::commit(const Frame& f)
{
    // A repeated Commit after success gets the same answer under the new sequence number. Without
    // this, a host whose reply was lost would be told there is no session, though its data is
    // stored.
    if (state_ == SessionState::Committed && commitAnswer_) {
        Frame again = *commitAnswer_;
        again.seq = f.seq;
        return again;
    }
    CommitReply r;
    const Commit c = decodeCommit(f.payload);
    if (state_ != SessionState::Open) {
        r.result = CommitReply::NoSession;
    } else if (executed_ != c.dataFrames) {
        r.result = CommitReply::FramesMissing; // the session stays open
    } else if (!streamComplete(c.dataFrames) || rejectedCount_ > 0) {
        r.result = CommitReply::Rejected;
        state_ = SessionState::Aborted;
        // A refused commit ends the session, unlike missing frames, so the host has to begin again
        // with Hello.
        endSession("rejected");
    } else if (!config_.echoCommit && !(keyedDigest(staging_, key_) == c.confirmed)) {
        r.result = CommitReply::Mismatch;
        state_ = SessionState::Aborted;
        endSession("mismatch");
    } else if (config_.unstoredCommit) {
        // A flash write that failed unnoticed: it says it stored and keeps the old memory.
        r.result = CommitReply::Committed;
        state_ = SessionState::Committed;
        endSession("committed");
    } else {
        try {
            // Changed after the digest comparison, so the commit passes and the fault shows only
            // in what is stored. The modulo turns the highest price into 0 and keeps it in range.
            for (uint32_t plu : config_.garbleStored)
                if (auto it = staging_.find(plu); it != staging_.end())
                    it->second.price = (it->second.price + 1) % (kMaxPrice + 1);
            // Saved before memory_ is replaced: if the write throws, the old memory stays in force
            // and the host is told that storage failed.
            if (!config_.memoryFile.isEmpty())
                saveMemory(config_.memoryFile, staging_);
            memory_ = std::move(staging_);
            r.result = CommitReply::Committed;
            state_ = SessionState::Committed;
            endSession("committed");
        } catch (const std::exception&) {
            r.result = CommitReply::StorageFailed;
            state_ = SessionState::Aborted;
            endSession("storage-failed");
        }
    }
    const bool echo = config_.echoCommit || config_.unstoredCommit || !config_.garbleStored.empty();
    // With these faults switched on, a successful reply repeats the digest the host confirmed
    // instead of one computed from memory_, which hides the difference.
    r.memory = echo && r.result == CommitReply::Committed ? c.confirmed : keyedDigest(memory_, key_);
    if (config_.wrongCommitDigest && r.result == CommitReply::Committed)
        r.memory.hash ^= 1;
    Frame answer{FrameType::CommitReply, f.seq, encode(r)};
    // Only success is kept for repeating; after a refusal, another Commit finds no open session.
    if (state_ == SessionState::Committed)
        commitAnswer_ = answer;
    return answer;
}

// Off and on: the stored memory survives, the session and everything staged do not.
void Register::powerCycle()
{
    // Only an open session is closed here, so one that was already committed or aborted is not
    // reported a second time.
    if (state_ == SessionState::Open)
        endSession("restarted");
    state_ = SessionState::None;
    session_ = 0;
    key_ = DigestKey();
    staging_.clear();
    held_.clear();
    pieces_.clear();
    expected_ = 0;
    executed_ = 0;
    stream_.reset();
    commitAnswer_.reset();
}

std::vector<Frame> Register::handle(const Frame& f)
{
    std::vector<Frame> out;
    if (muted_)
        return out;
    try {
        switch (f.type) {
        case FrameType::Hello: {
            const Hello h = decodeHello(f.payload);
            // A Hello resent before any data was executed or held is simply answered again. Once
            // data has arrived, even an identical Hello starts afresh and ends the old session as
            // superseded.
            const bool repeat = state_ == SessionState::Open && h.session == session_ && h.key == key_
                && executed_ == 0 && held_.empty();
            if (!repeat) {
                if (state_ == SessionState::Open)
                    endSession("superseded");
                session_ = h.session;
                key_ = h.key;
                state_ = SessionState::Open;
                // Staging starts from the stored articles, so the operations need to carry only
                // the changes.
                staging_ = memory_;
                expected_ = 0;
                held_.clear();
                pieces_.clear();
                executed_ = 0;
                // Decoding depends on all earlier payloads, so each session needs a new reader.
                stream_ = std::make_unique<OpStreamReader>();
                streamBroken_ = false;
                rejections_.clear();
                rejectedCount_ = 0;
                commitAnswer_.reset();
                stats_ = SessionStats();
            }
            HelloReply r;
            r.capacity = uint16_t(config_.capacity);
            r.departments = uint8_t(config_.departments);
            r.memory = keyedDigest(memory_, key_);
            r.model = config_.model;
            if (config_.helloAsAck)
                out.push_back({FrameType::Ack, f.seq, encode(ack())});
            else
                out.push_back({FrameType::HelloReply, f.seq, encode(r)});
            break;
        }
        case FrameType::Digest: {
            const DigestQuery q = decodeDigestQuery(f.payload);
            DigestReply r;
            r.query = q;
            // During a session the digests describe the staged data, otherwise the stored memory.
            // With first 1, span 100 and count 3, the ranges start at 1, 101 and 201.
            const Memory& m = state_ == SessionState::Open ? staging_ : memory_;
            for (uint32_t i = 0; i < q.count; ++i)
                r.digests.push_back(rangeDigest(m, q.first + i * q.span, q.span));
            out.push_back({FrameType::DigestReply, f.seq, encode(r)});
            break;
        }
        case FrameType::Data: {
            // The counter runs on across sessions and is not reset by the restart, so the restart
            // does not recur at the same frame number of a later session.
            if (config_.powerCycleAtFrame && ++dataFramesSeen_ == config_.powerCycleAtFrame) {
                powerCycle();
                break; // it was off: the frame is lost
            }
            if (state_ == SessionState::Open) {
                if (f.payload.empty())
                    throw MalformedPayload();
                // The first byte holds the number of pieces in its high half and this piece's
                // index in the low half: 0x31 is the second of three.
                const int count = f.payload[0] >> 4, index = f.payload[0] & 15;
                if (count == 0 || index >= count)
                    throw MalformedPayload();
                Bytes bytes(f.payload.begin() + 1, f.payload.end());
                const int d = seqDistance(expected_, f.seq);
                // A frame outside the window goes straight on without joining, since receiveData
                // only counts it as a duplicate and ignores its bytes.
                if (count == 1 || d >= kWindowFrames) {
                    receiveData(f.seq, bytes);
                } else {
                    // Pieces are kept apart by piece count as well, so a frame resent with a
                    // different cutting never mixes with the earlier pieces.
                    auto& cutting = pieces_[f.seq][count];
                    cutting[index] = std::move(bytes);
                    // Indexes are distinct and below count, so reaching this size means that every
                    // piece is present.
                    if (int(cutting.size()) == count) {
                        Bytes whole;
                        for (const auto& [i, piece] : cutting)
                            whole.insert(whole.end(), piece.begin(), piece.end());
                        pieces_.erase(f.seq);
                        receiveData(f.seq, whole);
                    }
                }
            }
            // The data has already been processed when its acknowledgement is dropped, so a resent
            // frame must be recognised as a duplicate.
            if (config_.loseAcks.count(++acksSent_))
                break;
            out.push_back({FrameType::Ack, f.seq, encode(ack())});
            break;
        }
        case FrameType::Status: out.push_back({FrameType::Ack, f.seq, encode(ack())}); break;
        case FrameType::Prove: {
            // Read-only and needs no session: the stored memory under the host's fresh key.
            const Prove p = decodeProve(f.payload);
            ProveReply r;
            r.proof = keyedDigest(memory_, p.key);
            r.memory = keyedDigest(memory_, key_);
            out.push_back({FrameType::ProveReply, f.seq, encode(r)});
            break;
        }
        case FrameType::Check: out.push_back(check(f)); break;
        case FrameType::Commit: {
            if (config_.ignoreCommit)
                break;
            // Runs before the faults below, so the host may get no reply although the new memory
            // is already stored.
            Frame answer = commit(f);
            if (config_.muteAfterCommit && state_ == SessionState::Committed) {
                muted_ = true;
                break;
            }
            if (config_.restartAfterCommit && state_ == SessionState::Committed) {
                // Cleared so that the restart happens once and a later commit can be answered.
                config_.restartAfterCommit = false;
                powerCycle();
                break;
            }
            if (config_.loseCommitReplies > 0) {
                --config_.loseCommitReplies;
                break;
            }
            out.push_back(std::move(answer));
            break;
        }
        case FrameType::Abort:
            if (state_ == SessionState::Open) {
                state_ = SessionState::Aborted;
                endSession(rejectedCount_ > 0 ? "rejected" : "aborted");
            }
            // Answered in every state, so a host that missed the reply can ask again.
            out.push_back({FrameType::AbortReply, f.seq, {}});
            break;
        default: break; // answers are not for the register
        }
    } catch (const MalformedPayload&) {
        // A frame that passed its CRC but makes no sense: answer nothing, the host asks again.
    }
    // A register that answers, but never what it is asked.
    if (config_.answerAmiss && state_ != SessionState::None && f.type != FrameType::Hello
        && f.type != FrameType::Data && f.type != FrameType::Status && !out.empty())
        out = {Frame{FrameType::Ack, f.seq, encode(ack())}};
    // Shifts the answers' numbers by half the range, with wrap-around: 0x05 becomes 0x85 and 0x90
    // becomes 0x10. Data acknowledgements stay right, so transfers still advance.
    if (config_.wrongSeq && f.type != FrameType::Data)
        for (Frame& a : out)
            a.seq = uint8_t(a.seq + 0x80);
    return out;
}

} // namespace registersim
