#include "protocol/Frame.h"

#include "protocol/Checksum.h"
#include "protocol/Fec.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace protocol {

bool isKnownFrameType(uint8_t t)
{
    switch (FrameType(t)) {
    case FrameType::Hello:
    case FrameType::Digest:
    case FrameType::Data:
    case FrameType::Status:
    case FrameType::Commit:
    case FrameType::Abort:
    case FrameType::Check:
    case FrameType::Prove:
    case FrameType::HelloReply:
    case FrameType::DigestReply:
    case FrameType::Ack:
    case FrameType::CommitReply:
    case FrameType::AbortReply:
    case FrameType::CheckReply:
    case FrameType::ProveReply: return true;
    }
    return false;
}

int bodyParity(size_t payloadLen)
{
    return 2 * (2 + int((payloadLen + 4) / 24));
}

size_t frameWireSize(size_t payloadLen)
{
    return kHeaderSize + payloadLen + 4 + size_t(bodyParity(payloadLen));
}

Bytes encodeFrame(const Frame& frame)
{
    const size_t len = frame.payload.size();
    if (len > kMaxPayload)
        throw std::length_error("frame payload too long");
    Bytes out;
    out.reserve(frameWireSize(len));
    out.push_back(kSync);
    out.push_back(uint8_t(frame.type));
    out.push_back(frame.seq);
    out.push_back(uint8_t(len));
    out.resize(kHeaderSize);
    fec::encode(out.data(), 4, out.data() + 4, 4);

    out.insert(out.end(), frame.payload.begin(), frame.payload.end());
    uint32_t crc = crc32(out.data(), 4);
    crc = crc32(frame.payload.data(), len, crc);
    ByteWriter(out).u32(crc);
    const size_t bodyStart = kHeaderSize;
    const int nroots = bodyParity(len);
    out.resize(out.size() + size_t(nroots));
    fec::encode(out.data() + bodyStart, len + 4, out.data() + bodyStart + len + 4, nroots);
    return out;
}

void FrameReceiver::feed(const uint8_t* data, size_t size)
{
    buf_.insert(buf_.end(), data, data + size);
}

namespace {

struct Header {
    uint8_t bytes[4];
    size_t used; // 8, or 7 when one header byte was lost on the way
    int fixed;
};

bool plausible(const uint8_t* h)
{
    return h[0] == kSync && isKnownFrameType(h[1]) && h[3] <= kMaxPayload;
}

// Inserts a byte at each position in turn: a lost byte shifts the rest of its block, so the
// insertion at the right place leaves one wrong byte, within what the parity repairs. The
// sync byte is the one whose value is known.
bool headerMissingAByte(const std::deque<uint8_t>& buf, Header& out)
{
    for (size_t gap = 0; gap < kHeaderSize; ++gap) {
        uint8_t h[kHeaderSize];
        for (size_t i = 0, from = 0; i < kHeaderSize; ++i)
            h[i] = i == gap ? (gap == 0 ? kSync : 0) : buf[from++];
        const int fixed = fec::decode(h, 4, 4);
        if (fixed >= 0 && plausible(h)) {
            std::copy(h, h + 4, out.bytes);
            out.used = kHeaderSize - 1;
            out.fixed = fixed + 1;
            return true;
        }
    }
    return false;
}

bool checkBody(const Header& h, Bytes& body, int& fixed)
{
    const size_t len = h.bytes[3];
    fixed = fec::decode(body.data(), len + 4, bodyParity(len));
    if (fixed < 0)
        return false;
    uint32_t crc = crc32(h.bytes, 4);
    crc = crc32(body.data(), len, crc);
    return ByteReader(body.data() + len, 4).u32() == crc;
}

// The body arrived `lost` bytes short. Guesses where the bytes went missing: a guess within
// `reach` bytes of the true place leaves at most 1 + reach wrong bytes a gap, so guesses
// 2 * reach + 1 apart cover every place while the parity repairs the rest. The CRC decides.
bool bodyMissingBytes(const Header& h, const std::deque<uint8_t>& buf, size_t lost, Bytes& out, int& fixed)
{
    const size_t len = h.bytes[3];
    const size_t n = len + 4 + size_t(bodyParity(len));
    const int t = bodyParity(len) / 2;
    const int reach = lost == 1 ? t - 1 : (t - int(lost)) / int(lost);
    if (reach < 0)
        return false;
    const size_t step = size_t(2 * reach + 1);
    std::vector<size_t> places;
    for (size_t p = size_t(reach); p < n + step - 1; p += step)
        places.push_back(std::min(p, n - 1));
    places.erase(std::unique(places.begin(), places.end()), places.end());
    Bytes body(n);
    auto tryGaps = [&](size_t g1, size_t g2) {
        for (size_t i = 0, from = h.used; i < n; ++i)
            body[i] = (i == g1 || i == g2) ? 0 : buf[from++];
        if (!checkBody(h, body, fixed))
            return false;
        out = body;
        fixed += int(lost);
        return true;
    };
    for (size_t a = 0; a < places.size(); ++a) {
        if (lost == 1) {
            if (tryGaps(places[a], n))
                return true;
            continue;
        }
        for (size_t b = a + 1; b < places.size(); ++b)
            if (tryGaps(places[a], places[b]))
                return true;
        // Two neighbouring bytes lost.
        if (places[a] + 1 < n && tryGaps(places[a], places[a] + 1))
            return true;
    }
    return false;
}

} // namespace

// The candidate frame at the front of the buffer: a frame, a frame still arriving, or no frame.
FrameReceiver::Attempt FrameReceiver::attempt(bool idle)
{
    std::optional<Header> h;
    if (buf_.size() >= kHeaderSize) {
        uint8_t full[kHeaderSize];
        std::copy(buf_.begin(), buf_.begin() + kHeaderSize, full);
        const int fixed = fec::decode(full, 4, 4);
        if (fixed >= 0 && plausible(full))
            h = Header{{full[0], full[1], full[2], full[3]}, kHeaderSize, fixed};
    } else if (!idle) {
        return Attempt::Wait;
    }
    // Right after a whole header whose frame failed, the same header one byte on would only
    // be tried again, with the body out of step.
    const bool afterFailedHeader = std::exchange(headerFailed_, false);
    if (!h && !afterFailedHeader && buf_.size() >= kHeaderSize - 1) {
        Header missing{};
        if (headerMissingAByte(buf_, missing))
            h = missing;
    }
    if (!h)
        return Attempt::None;

    const size_t len = h->bytes[3];
    const size_t n = len + 4 + size_t(bodyParity(len));
    const size_t avail = buf_.size() - h->used;
    Bytes body;
    int fixed = 0;
    size_t lost = 0;
    bool ok = false;
    if (avail >= n) {
        body.assign(buf_.begin() + long(h->used), buf_.begin() + long(h->used + n));
        ok = checkBody(*h, body, fixed);
        // The frame's own bytes and some of the next: bytes lost inside this one?
        for (size_t k = 1; !ok && k <= kMaxLostBytes; ++k)
            if ((ok = bodyMissingBytes(*h, buf_, k, body, fixed)))
                lost = k;
    } else if (!idle) {
        headerFailed_ = afterFailedHeader;
        return Attempt::Wait;
    } else if (n - avail <= kMaxLostBytes) {
        lost = n - avail;
        ok = bodyMissingBytes(*h, buf_, lost, body, fixed);
    }
    if (!ok) {
        headerFailed_ = h->used == kHeaderSize;
        return Attempt::None;
    }
    Frame f;
    f.type = FrameType(h->bytes[1]);
    f.seq = h->bytes[2];
    f.payload.assign(body.begin(), body.begin() + long(len));
    buf_.erase(buf_.begin(), buf_.begin() + long(h->used + n - lost));
    ++stats_.frames;
    stats_.correctedBytes += uint64_t(h->fixed + fixed);
    stats_.lostBytes += lost + (kHeaderSize - h->used);
    ready_.push_back(std::move(f));
    return Attempt::Frame;
}

std::optional<Frame> FrameReceiver::next()
{
    while (ready_.empty() && !buf_.empty()) {
        const Attempt a = attempt(false);
        if (a == Attempt::Wait)
            break;
        if (a == Attempt::None) {
            // Not a frame after all (or one damaged beyond repair): resume one byte later.
            buf_.pop_front();
            ++stats_.skippedBytes;
        }
    }
    if (ready_.empty())
        return std::nullopt;
    Frame f = std::move(ready_.front());
    ready_.pop_front();
    return f;
}

void FrameReceiver::linePaused()
{
    if (buf_.empty() || !ready_.empty())
        return;
    const bool failed = headerFailed_;
    if (attempt(true) != Attempt::Frame)
        headerFailed_ = failed; // nothing was given up
}

void FrameReceiver::lineIdle()
{
    if (buf_.empty())
        return;
    // The bytes still missing will not come: perhaps they were lost on the way.
    if (attempt(true) == Attempt::Frame)
        return;
    buf_.pop_front();
    ++stats_.skippedBytes;
}

} // namespace protocol
