#include "register-sim/Register.h"

#include "common/Errors.h"
#include "common/TextFile.h"

#include <QFile>
#include <QList>
#include <QSaveFile>

namespace registersim {

using namespace protocol;

std::optional<Rejection> validate(const Article& a, int departments)
{
    auto reject = [&](Reason r, uint32_t v) { return Rejection {a.plu, r, v}; };
    if (a.plu < 1 || a.plu > kMaxPlu)
        return reject(Reason::Plu, a.plu);
    if (a.name.size() > kMaxNameBytes)
        return reject(Reason::Name, uint32_t(a.name.size()));
    if (a.vat < 1 || a.vat > 5)
        return reject(Reason::Vat, a.vat);
    if (a.department < 1 || int64_t(a.department) > departments)
        return reject(Reason::Department, a.department);
    if (a.price > kMaxPrice)
        return reject(Reason::Price, a.price);
    if (a.decimals > 3)
        return reject(Reason::Decimals, a.decimals);
    if (a.barcode.empty() || a.barcode.size() > 13)
        return reject(Reason::Barcode, uint32_t(a.barcode.size()));
    for (char c : a.barcode)
        if (c < '0' || c > '9')
            return reject(Reason::Barcode, uint32_t(a.barcode.size()));
    return std::nullopt;
}

Memory loadMemory(const QString& fileName)
{
    Memory m;
    if (fileName.isEmpty() || !QFile::exists(fileName))
        return m;
    common::TextFile f = common::TextFile::openRead(fileName);
    while (!f.atEnd()) {
        const QByteArray line = f.readLineBytes();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> c = line.split('\t');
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
    QByteArray text = "# PLU\tnev\tafa\tgyujto\tEAN\tar\tpd\r\n";
    for (const auto& [plu, a] : m) {
        text += QByteArray::number(plu).rightJustified(5, '0') + '\t';
        text += QByteArray::fromStdString(a.name) + '\t';
        text += QByteArray::number(a.vat) + '\t' + QByteArray::number(a.department) + '\t';
        text += QByteArray::fromStdString(a.barcode) + '\t';
        text += QByteArray::number(a.price) + '\t' + QByteArray::number(a.decimals) + "\r\n";
    }
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.commit())
        throw std::runtime_error("cannot write the memory file");
}

Register::Register(RegisterConfig config) : config_(std::move(config))
{
    memory_ = loadMemory(config_.memoryFile);
}

std::optional<SessionStats> Register::takeFinished()
{
    auto f = std::move(finished_);
    finished_.reset();
    return f;
}

void Register::endSession(const std::string& result)
{
    stats_.result = result;
    stats_.records = int(memory_.size());
    finished_ = stats_;
    staging_.clear();
    held_.clear();
}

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
    a.memory = memoryDigest(memory_);
    return a;
}

void Register::reject(const Rejection& r)
{
    ++rejectedCount_;
    ++stats_.rejected;
    if (int(rejections_.size()) < kMaxRejectsReported)
        rejections_.push_back(r);
}

void Register::execute(const Bytes& payload)
{
    ++executed_;
    ++stats_.dataFrames;
    if (streamBroken_)
        return;
    std::vector<Op> ops;
    try {
        ops = stream_->feed(payload);
    } catch (const MalformedPayload&) {
        streamBroken_ = true;
        reject(Rejection {0, Reason::Malformed, 0});
        return;
    }
    for (const Op& op : ops) {
        switch (op.kind) {
        case Op::Upsert:
            if (config_.refusePlus.count(op.article.plu)) {
                reject(Rejection {op.article.plu, Reason::Refused, 0});
            } else if (auto r = validate(op.article, config_.departments)) {
                reject(*r);
            } else {
                staging_[op.article.plu] = op.article;
                ++stats_.upserts;
            }
            break;
        case Op::Delete:
            stats_.deletes += int(staging_.erase(op.plu));
            break;
        case Op::Clear:
            for (auto it = staging_.lower_bound(op.plu); it != staging_.end() && it->first <= op.last;) {
                it = staging_.erase(it);
                ++stats_.deletes;
            }
            break;
        }
    }
}

Frame Register::commit(const Frame& f)
{
    if (state_ == SessionState::Committed && commitAnswer_) {
        Frame again = *commitAnswer_;
        again.seq = f.seq;
        return again;
    }
    CommitReply r;
    r.memory = memoryDigest(memory_);
    Commit c;
    try {
        c = decodeCommit(f.payload);
    } catch (const MalformedPayload&) {
        r.result = CommitReply::NoSession;
        return Frame {FrameType::CommitReply, f.seq, encode(r)};
    }
    // All frames are here but the operation stream did not end: the session cannot be trusted.
    if (state_ == SessionState::Open && executed_ == c.dataFrames && executed_ > 0
        && !streamBroken_ && !stream_->finished()) {
        streamBroken_ = true;
        reject(Rejection {0, Reason::Malformed, 0});
    }
    if (state_ != SessionState::Open) {
        r.result = CommitReply::NoSession;
    } else if (executed_ != c.dataFrames) {
        r.result = CommitReply::FramesMissing;  // the session stays open
    } else if (rejectedCount_ > 0) {
        r.result = CommitReply::Rejected;
        r.rejectedCount = uint32_t(rejectedCount_);
        r.rejections = rejections_;
        state_ = SessionState::Aborted;
        endSession("rejected");
    } else if (!(memoryDigest(staging_) == c.expected)) {
        r.result = CommitReply::Mismatch;
        state_ = SessionState::Aborted;
        endSession("mismatch");
    } else {
        try {
            if (!config_.memoryFile.isEmpty())
                saveMemory(config_.memoryFile, staging_);
            memory_ = std::move(staging_);
            r.result = CommitReply::Committed;
            state_ = SessionState::Committed;
            r.memory = memoryDigest(memory_);
            endSession("committed");
        } catch (const std::exception&) {
            r.result = CommitReply::StorageFailed;
            state_ = SessionState::Aborted;
            endSession("storage-failed");
        }
    }
    Frame answer {FrameType::CommitReply, f.seq, encode(r)};
    if (state_ == SessionState::Committed)
        commitAnswer_ = answer;
    return answer;
}

std::vector<Frame> Register::handle(const Frame& f)
{
    std::vector<Frame> out;
    try {
        switch (f.type) {
        case FrameType::Hello: {
            const Hello h = decodeHello(f.payload);
            const bool repeat = state_ == SessionState::Open && h.session == session_ && executed_ == 0
                && held_.empty();
            if (!repeat) {
                if (state_ == SessionState::Open)
                    endSession("superseded");
                session_ = h.session;
                state_ = SessionState::Open;
                staging_ = memory_;
                expected_ = 0;
                held_.clear();
                executed_ = 0;
                stream_ = std::make_unique<OpStreamReader>();
                streamBroken_ = false;
                rejections_.clear();
                rejectedCount_ = 0;
                commitAnswer_.reset();
                stats_ = SessionStats();
            }
            HelloReply r;
            r.departments = uint8_t(config_.departments);
            r.memory = memoryDigest(memory_);
            r.model = config_.model;
            out.push_back({FrameType::HelloReply, f.seq, encode(r)});
            break;
        }
        case FrameType::Digest: {
            const DigestQuery q = decodeDigestQuery(f.payload);
            DigestReply r;
            r.query = q;
            const Memory& m = state_ == SessionState::Open ? staging_ : memory_;
            for (uint32_t i = 0; i < q.count; ++i)
                r.digests.push_back(rangeDigest(m, q.first + i * q.span, q.span));
            out.push_back({FrameType::DigestReply, f.seq, encode(r)});
            break;
        }
        case FrameType::Data: {
            if (state_ == SessionState::Open) {
                const int d = seqDistance(expected_, f.seq);
                if (d == 0) {
                    execute(f.payload);
                    ++expected_;
                    for (auto it = held_.find(expected_); it != held_.end(); it = held_.find(expected_)) {
                        execute(it->second);
                        held_.erase(it);
                        ++expected_;
                    }
                } else if (d < kWindowFrames * 2) {
                    if (!held_.emplace(f.seq, f.payload).second)
                        ++stats_.duplicates;
                } else {
                    ++stats_.duplicates;  // executed before: acknowledge again, do nothing
                }
            }
            if (config_.loseAcks.count(++acksSent_))
                break;
            out.push_back({FrameType::Ack, f.seq, encode(ack())});
            break;
        }
        case FrameType::Status:
            out.push_back({FrameType::Ack, f.seq, encode(ack())});
            break;
        case FrameType::Commit: {
            Frame answer = commit(f);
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
                endSession("aborted");
            }
            out.push_back({FrameType::AbortReply, f.seq, {}});
            break;
        default:
            break;  // answers are not for the register
        }
    } catch (const MalformedPayload&) {
        // A frame that passed its CRC but makes no sense: answer nothing, the host asks again.
    }
    return out;
}

} // namespace registersim
