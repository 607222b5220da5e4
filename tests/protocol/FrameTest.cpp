// The frame codec and the receiver that finds frames on a noisy, lossy line.
#include "protocol/Frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

using namespace protocol;

namespace {

Frame frameOf(FrameType type, uint8_t seq, size_t len, uint8_t fill = 0)
{
    Frame f;
    f.type = type;
    f.seq = seq;
    for (size_t i = 0; i < len; ++i)
        f.payload.push_back(uint8_t(fill + i * 7));
    return f;
}

std::vector<Frame> receiveAll(FrameReceiver& r, const Bytes& wire, bool idleAtEnd = true)
{
    std::vector<Frame> out;
    r.feed(wire.data(), wire.size());
    while (auto f = r.next())
        out.push_back(*f);
    for (int i = 0; idleAtEnd && r.hasPending() && i < 1000; ++i) {
        r.lineIdle();
        while (auto f = r.next())
            out.push_back(*f);
    }
    return out;
}

void expectSame(const Frame& a, const Frame& b)
{
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.seq, b.seq);
    EXPECT_EQ(a.payload, b.payload);
}

} // namespace

TEST(Frame, RoundTripsEveryPayloadLength)
{
    for (size_t len = 0; len <= kMaxPayload; len += 17) {
        const Frame f = frameOf(FrameType::Data, uint8_t(len), len);
        const Bytes wire = encodeFrame(f);
        EXPECT_EQ(wire.size(), frameWireSize(len));
        FrameReceiver r;
        const auto got = receiveAll(r, wire);
        ASSERT_EQ(got.size(), 1u) << len;
        expectSame(got[0], f);
    }
    EXPECT_THROW(encodeFrame(frameOf(FrameType::Data, 0, kMaxPayload + 1)), std::length_error);
}

TEST(Frame, CorrectedBytesStillGiveTheFrame)
{
    const Frame f = frameOf(FrameType::Data, 9, 200);
    Bytes wire = encodeFrame(f);
    // Two bytes in the header and a few in the body.
    for (size_t p : {size_t(0), size_t(3), size_t(20), size_t(90), size_t(150), size_t(210)})
        wire[p] ^= 0x5a;
    FrameReceiver r;
    const auto got = receiveAll(r, wire);
    ASSERT_EQ(got.size(), 1u);
    expectSame(got[0], f);
}

TEST(Frame, DamageBeyondRepairNeverGivesWrongData)
{
    std::mt19937 rng(5);
    const Frame f = frameOf(FrameType::Data, 4, 200);
    const Bytes clean = encodeFrame(f);
    int accepted = 0;
    for (int trial = 0; trial < 300; ++trial) {
        Bytes wire = clean;
        const int errors = 5 + trial % 40; // from repairable to hopeless
        for (int i = 0; i < errors; ++i)
            wire[rng() % wire.size()] ^= uint8_t(1 + rng() % 255);
        FrameReceiver r;
        for (const Frame& got : receiveAll(r, wire)) {
            expectSame(got, f);
            ++accepted;
        }
    }
    EXPECT_GT(accepted, 0); // the lightly damaged ones were repaired
    EXPECT_LT(accepted, 300);
}

TEST(Frame, GarbageAndLostBytesCostOnlyTheFramesTheyHit)
{
    const Frame a = frameOf(FrameType::Data, 1, 200, 1);
    const Frame b = frameOf(FrameType::Ack, 2, 16, 2);
    const Frame c = frameOf(FrameType::Status, 3, 0, 3);
    Bytes wa = encodeFrame(a);
    wa.erase(wa.begin() + 60, wa.begin() + 63); // three bytes lost
    Bytes wire = {0x00, kSync, 0x13}; // line noise first
    wire.insert(wire.end(), wa.begin(), wa.end());
    for (const Frame& f : {b, c}) {
        const Bytes w = encodeFrame(f);
        wire.insert(wire.end(), w.begin(), w.end());
    }
    FrameReceiver r;
    const auto got = receiveAll(r, wire, false);
    ASSERT_EQ(got.size(), 2u);
    expectSame(got[0], b);
    expectSame(got[1], c);
}

// A lost byte shifts the rest of its frame; the receiver finds where it went missing. Each
// case loses bytes at given places of a frame between two others (or last on the line).
TEST(Frame, FramesThatLostAByteOrTwoAreStillFound)
{
    struct Case {
        size_t len;
        std::vector<size_t> lost; // places in the frame's wire bytes, in descending order
    };
    const std::vector<Case> cases = {
        {200, {0}}, // the sync byte
        {200, {5}}, // a header parity byte
        {200, {7}}, // the header's last byte
        {200, {8}}, // the body's first byte
        {200, {130}},     {200, {231}}, // the body's last parity byte
        {200, {180, 40}}, {200, {101, 100}}, // two neighbours
        {200, {150, 3}}, // one in the header, one in the body
        {0, {9}},         {0, {11, 10}},     {20, {30, 15}}, {kMaxPayload, {240, 30}},
    };
    for (const Case& c : cases) {
        const Frame before = frameOf(FrameType::Ack, 1, 16, 1);
        const Frame f = frameOf(FrameType::Data, 2, c.len, 2);
        const Frame after = frameOf(FrameType::Status, 3, 0, 3);
        Bytes wf = encodeFrame(f);
        for (size_t p : c.lost)
            wf.erase(wf.begin() + long(p));
        for (bool last : {false, true}) {
            Bytes wire = encodeFrame(before);
            wire.insert(wire.end(), wf.begin(), wf.end());
            if (!last) {
                const Bytes wa = encodeFrame(after);
                wire.insert(wire.end(), wa.begin(), wa.end());
            }
            FrameReceiver r;
            const auto got = receiveAll(r, wire);
            ASSERT_EQ(got.size(), last ? 2u : 3u) << c.len << " lost at " << c.lost[0] << " last " << last;
            expectSame(got[0], before);
            expectSame(got[1], f);
            if (!last)
                expectSame(got[2], after);
            EXPECT_EQ(r.stats().lostBytes, c.lost.size());
        }
    }
}

// Random losses and damage together: whatever is found is exactly what was sent.
TEST(Frame, LostAndDamagedBytesNeverGiveWrongFrames)
{
    std::mt19937 rng(17);
    int found = 0, sent = 0;
    for (int trial = 0; trial < 60; ++trial) {
        Bytes wire;
        std::vector<Frame> frames;
        for (int i = 0; i < 8; ++i) {
            frames.push_back(
                frameOf(FrameType::Data, uint8_t(i), size_t(rng() % (kMaxPayload + 1)), uint8_t(trial)));
            const Bytes w = encodeFrame(frames.back());
            wire.insert(wire.end(), w.begin(), w.end());
        }
        Bytes noisy;
        for (uint8_t b : wire) {
            const unsigned roll = rng() % 1000;
            if (roll < 10)
                continue; // 1 % lost
            noisy.push_back(roll < 20 ? uint8_t(b ^ (1 + rng() % 255)) : b);
        }
        FrameReceiver r;
        size_t at = 0;
        for (const Frame& got : receiveAll(r, noisy)) {
            while (at < frames.size() && frames[at].seq != got.seq)
                ++at;
            ASSERT_LT(at, frames.size());
            expectSame(got, frames[at]);
            ++found;
        }
        sent += int(frames.size());
    }
    // Most frames that lost a byte or two come through (without the search, about a fifth).
    EXPECT_GT(found, sent * 6 / 10);
}

TEST(Frame, AQuietLineReleasesAFrameThatLostItsTail)
{
    // The damaged frame is the last thing on the line; the next frame comes only later.
    Bytes wa = encodeFrame(frameOf(FrameType::Data, 1, 200));
    wa.resize(wa.size() - 40);
    FrameReceiver r;
    EXPECT_TRUE(receiveAll(r, wa).empty());
    const Frame c = frameOf(FrameType::Status, 7, 0);
    const auto got = receiveAll(r, encodeFrame(c), false);
    ASSERT_EQ(got.size(), 1u);
    expectSame(got[0], c);
}

// A pause on the line tries a frame that is a byte or two short without giving it up: one that
// lost them is found at once, one still arriving completes when the rest comes.
TEST(Frame, APauseFindsAFrameShortOfAByteAndKeepsOneStillArriving)
{
    const Frame f = frameOf(FrameType::Ack, 3, 22);
    const Bytes wire = encodeFrame(f);
    for (size_t lost : {size_t(1), size_t(2)}) {
        SCOPED_TRACE(lost);
        Bytes shortened = wire;
        shortened.erase(shortened.begin() + 15, shortened.begin() + 15 + long(lost));
        FrameReceiver r;
        r.feed(shortened.data(), shortened.size());
        EXPECT_FALSE(r.next());
        r.linePaused();
        const auto got = r.next();
        ASSERT_TRUE(got);
        expectSame(*got, f);
        EXPECT_FALSE(r.hasPending());
    }
    for (size_t part : {size_t(4), size_t(7), size_t(20), wire.size() - 3}) {
        SCOPED_TRACE(part);
        FrameReceiver r;
        r.feed(wire.data(), part);
        EXPECT_FALSE(r.next());
        r.linePaused();
        EXPECT_FALSE(r.next());
        r.feed(wire.data() + part, wire.size() - part);
        const auto got = r.next();
        ASSERT_TRUE(got);
        expectSame(*got, f);
        EXPECT_FALSE(r.hasPending());
    }
}
