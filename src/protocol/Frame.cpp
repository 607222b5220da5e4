#include "protocol/Frame.h"

#include "protocol/Checksum.h"
#include "protocol/Fec.h"

#include <stdexcept>

namespace protocol {

bool isKnownFrameType(uint8_t t)
{
    switch (FrameType(t)) {
    case FrameType::Hello: case FrameType::Digest: case FrameType::Data:
    case FrameType::Status: case FrameType::Commit: case FrameType::Abort:
    case FrameType::Check:
    case FrameType::HelloReply: case FrameType::DigestReply: case FrameType::Ack:
    case FrameType::CommitReply: case FrameType::AbortReply: case FrameType::CheckReply:
        return true;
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

std::optional<Frame> FrameReceiver::next()
{
    while (buf_.size() >= kHeaderSize) {
        uint8_t header[kHeaderSize];
        std::copy(buf_.begin(), buf_.begin() + kHeaderSize, header);
        const int fixedHeader = fec::decode(header, 4, 4);
        if (fixedHeader < 0 || header[0] != kSync || !isKnownFrameType(header[1])
            || header[3] > kMaxPayload) {
            buf_.pop_front();
            ++stats_.skippedBytes;
            continue;
        }
        const size_t len = header[3];
        const size_t total = frameWireSize(len);
        if (buf_.size() < total)
            return std::nullopt;  // wait for the rest of this candidate
        Bytes body(buf_.begin() + kHeaderSize, buf_.begin() + total);
        const int fixedBody = fec::decode(body.data(), len + 4, bodyParity(len));
        if (fixedBody >= 0) {
            uint32_t crc = crc32(header, 4);
            crc = crc32(body.data(), len, crc);
            if (ByteReader(body.data() + len, 4).u32() == crc) {
                Frame f;
                f.type = FrameType(header[1]);
                f.seq = header[2];
                f.payload.assign(body.begin(), body.begin() + long(len));
                buf_.erase(buf_.begin(), buf_.begin() + long(total));
                ++stats_.frames;
                stats_.correctedBytes += uint64_t(fixedHeader + fixedBody);
                return f;
            }
        }
        // Not a frame after all (or one damaged beyond repair): resume one byte later.
        buf_.pop_front();
        ++stats_.skippedBytes;
    }
    return std::nullopt;
}

void FrameReceiver::lineIdle()
{
    if (buf_.empty())
        return;
    buf_.pop_front();
    ++stats_.skippedBytes;
}

} // namespace protocol
