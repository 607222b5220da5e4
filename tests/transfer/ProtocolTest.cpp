// Frame codec, error correction, record codec and digests.
#include "protocol/Checksum.h"
#include "protocol/Fec.h"
#include "protocol/Frame.h"
#include "protocol/KeyedDigest.h"
#include "protocol/Messages.h"
#include "protocol/OpStream.h"
#include "protocol/Record.h"
#include "protocol/ReedSolomon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

using namespace protocol;

namespace {

// Byte i of the payload is fill + 7 * i modulo 256, so fill 2 gives 2, 9, 16 and so on.
// Neighbouring bytes always differ, so a byte lost or shifted inside the payload shows up in the
// comparison, and another fill tells apart frames that are sent together.
Frame frameOf(FrameType type, uint8_t seq, size_t len, uint8_t fill = 0)
{
    Frame f;
    f.type = type;
    f.seq = seq;
    for (size_t i = 0; i < len; ++i)
        f.payload.push_back(uint8_t(fill + i * 7));
    return f;
}

// Feeds the whole wire at once and drains the receiver. With idleAtEnd it then reports a quiet
// line for as long as bytes are pending, draining after each report because one may release
// further frames. The limit of 1000 keeps a receiver that never lets go of its bytes from hanging
// the test. Pass false to see what comes out from the bytes alone.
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

TEST(Crc32, KnownValue)
{
    // These nine digits are the customary check input for CRC-32, and 0xCBF43926 is its well-known
    // result.
    const char text[] = "123456789";
    EXPECT_EQ(crc32(text, 9), 0xCBF43926u);
    // Chaining gives the same as one pass.
    EXPECT_EQ(crc32(text + 4, 5, crc32(text, 4)), 0xCBF43926u);
}

TEST(Fec, CorrectsUpToHalfTheParity)
{
    std::mt19937 rng(3);
    for (int nroots : {4, 12, 22}) {
        for (size_t k : {size_t(4), size_t(40), size_t(255 - nroots)}) {
            // The block is k data bytes followed by nroots parity bytes. The largest k fills it to
            // 255, the longest Reed-Solomon block over bytes.
            Bytes block(k + size_t(nroots));
            for (size_t i = 0; i < k; ++i)
                block[i] = uint8_t(rng());
            fec::encode(block.data(), k, block.data() + k, nroots);
            const Bytes clean = block;
            Bytes damaged = block;
            // Shuffled positions make the damaged places distinct. Drawing each at random could
            // hit one byte twice, and decode would then rightly report fewer corrections than
            // nroots / 2. The XOR value lies between 1 and 255, never 0, so each hit really
            // changes its byte: with 12 parity bytes exactly 6 are wrong.
            std::vector<size_t> pos(block.size());
            std::iota(pos.begin(), pos.end(), 0);
            std::shuffle(pos.begin(), pos.end(), rng);
            for (int i = 0; i < nroots / 2; ++i)
                damaged[pos[size_t(i)]] ^= uint8_t(1 + rng() % 255);
            EXPECT_EQ(fec::decode(damaged.data(), k, nroots), nroots / 2) << nroots << " " << k;
            EXPECT_EQ(damaged, clean);
        }
    }
}

// Our own codec (the Windows build's) must give the system codec's codewords and corrections,
// else a Windows program and the Linux register would not understand each other.
TEST(Fec, OwnCodecMatchesTheSystemCodec)
{
    if (!PLU_FEC_IS_LIBFEC) {
        GTEST_SKIP() << "this build uses our own codec: nothing to compare it with";
    }
    std::mt19937 rng(11);
    for (int nroots : {4, 6, 12, 22, 32}) {
        for (size_t k : {size_t(1), size_t(4), size_t(57), size_t(255 - nroots)}) {
            Bytes data(k);
            for (auto& b : data)
                b = uint8_t(rng());
            const size_t r = size_t(nroots);
            Bytes theirs(r), ours(r);
            fec::encode(data.data(), k, theirs.data(), nroots);
            rs::encode(data.data(), k, ours.data(), nroots);
            // Parity has to match before decoding is worth comparing, since the block built below
            // carries our parity and is given to both decoders.
            ASSERT_EQ(ours, theirs) << nroots << " " << k;

            Bytes block = data;
            block.insert(block.end(), ours.begin(), ours.end());
            // Up to the capacity and a little past it, where both must refuse or agree.
            for (int errors = 0; errors <= nroots / 2 + 2; ++errors) {
                Bytes a = block;
                std::vector<size_t> pos(a.size());
                std::iota(pos.begin(), pos.end(), 0);
                std::shuffle(pos.begin(), pos.end(), rng);
                for (int i = 0; i < errors && size_t(i) < a.size(); ++i)
                    a[pos[size_t(i)]] ^= uint8_t(1 + rng() % 255);
                // Decoding corrects in place, so the second decoder needs its own copy of the
                // damaged block, taken before the first one runs.
                Bytes b = a;
                const int fixedTheirs = fec::decode(a.data(), k, nroots);
                const int fixedOurs = rs::decode(b.data(), k, nroots);
                // Past nroots / 2 errors a decoder may give up or settle on a different codeword.
                // Either is accepted as long as both return the same number and leave the same
                // bytes; only within the capacity must the original block come back. With 4 parity
                // bytes, 0 to 2 errors must be repaired, while 3 and 4 need only agreement.
                EXPECT_EQ(fixedOurs, fixedTheirs) << nroots << " " << k << " " << errors;
                EXPECT_EQ(b, a) << nroots << " " << k << " " << errors;
                if (errors <= nroots / 2) {
                    EXPECT_EQ(b, block) << nroots << " " << k << " " << errors;
                }
            }
        }
    }
}

TEST(Frame, RoundTripsEveryPayloadLength)
{
    // Lengths are sampled in steps of 17, starting with the empty payload. The sequence number is
    // the length cut to one byte, so it varies along with it.
    for (size_t len = 0; len <= kMaxPayload; len += 17) {
        const Frame f = frameOf(FrameType::Data, uint8_t(len), len);
        const Bytes wire = encodeFrame(f);
        EXPECT_EQ(wire.size(), frameWireSize(len));
        FrameReceiver r;
        const auto got = receiveAll(r, wire);
        ASSERT_EQ(got.size(), 1u) << len;
        expectSame(got[0], f);
    }
    // One byte over the limit is refused with an exception; the payload is not cut to fit.
    EXPECT_THROW(encodeFrame(frameOf(FrameType::Data, 0, kMaxPayload + 1)), std::length_error);
}

TEST(Frame, CorrectedBytesStillGiveTheFrame)
{
    const Frame f = frameOf(FrameType::Data, 9, 200);
    // The header takes the first 8 wire bytes, so places 0 and 3 fall in it and the other four in
    // the body. Place 0 is the sync byte itself: the receiver has to find this frame although its
    // start mark is wrong.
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
        // Gives 5 to 44 hits. Places are drawn with repetition, so the number of bytes really
        // damaged can be lower.
        const int errors = 5 + trial % 40;  // from repairable to hopeless
        for (int i = 0; i < errors; ++i)
            wire[rng() % wire.size()] ^= uint8_t(1 + rng() % 255);
        FrameReceiver r;
        // A trial may deliver nothing, but whatever it delivers has to equal the frame sent. The
        // count kept here lets the checks at the end prove that both outcomes occurred.
        for (const Frame& got : receiveAll(r, wire)) {
            expectSame(got, f);
            ++accepted;
        }
    }
    EXPECT_GT(accepted, 0);  // the lightly damaged ones were repaired
    // With 300 accepted frames no trial would have gone beyond repair, and the test would say
    // nothing about hopeless damage.
    EXPECT_LT(accepted, 300);
}

TEST(Frame, GarbageAndLostBytesCostOnlyTheFramesTheyHit)
{
    const Frame a = frameOf(FrameType::Data, 1, 200, 1);
    const Frame b = frameOf(FrameType::Ack, 2, 16, 2);
    const Frame c = frameOf(FrameType::Status, 3, 0, 3);
    Bytes wa = encodeFrame(a);
    wa.erase(wa.begin() + 60, wa.begin() + 63);  // three bytes lost
    // The noise contains a sync byte, so the receiver meets a false frame start and has to get
    // past it without losing the real frames behind it.
    Bytes wire = {0x00, kSync, 0x13};            // line noise first
    wire.insert(wire.end(), wa.begin(), wa.end());
    for (const Frame& f : {b, c}) {
        const Bytes w = encodeFrame(f);
        wire.insert(wire.end(), w.begin(), w.end());
    }
    FrameReceiver r;
    // No quiet line is reported: b and c must come out on the strength of their own bytes, even
    // though the broken frame a stands before them. Frame a itself is not expected back.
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
        std::vector<size_t> lost;  // places in the frame's wire bytes, in descending order
    };
    // A frame with 200 payload bytes takes 232 on the wire: 0 to 7 are the header and 8 to 231 the
    // body with its parity. The cases cover both edges of each part as well as the middle, then
    // pairs of losses, then the shortest and the longest payload.
    const std::vector<Case> cases = {
        {200, {0}},          // the sync byte
        {200, {5}},          // a header parity byte
        {200, {7}},          // the header's last byte
        {200, {8}},          // the body's first byte
        {200, {130}},
        {200, {231}},        // the body's last parity byte
        {200, {180, 40}},
        {200, {101, 100}},   // two neighbours
        {200, {150, 3}},     // one in the header, one in the body
        {0, {9}},
        {0, {11, 10}},
        {20, {30, 15}},
        {kMaxPayload, {240, 30}},
    };
    for (const Case& c : cases) {
        const Frame before = frameOf(FrameType::Ack, 1, 16, 1);
        const Frame f = frameOf(FrameType::Data, 2, c.len, 2);
        const Frame after = frameOf(FrameType::Status, 3, 0, 3);
        Bytes wf = encodeFrame(f);
        // Descending order matters because each erase shifts what follows. For {180, 40}, byte 180
        // goes first and 40 is still in its place; the other way round, the second erase would
        // take the byte that was originally at 181.
        for (size_t p : c.lost)
            wf.erase(wf.begin() + long(p));
        // In the middle of the line the next frame's bytes follow at once, so the receiver must
        // not take them for the missing ones. As the last frame, only the quiet line reported by
        // receiveAll tells it that nothing more is coming.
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
            // The counter has to name the exact number of bytes lost, so finding the frame by
            // assuming a different number of losses would fail here.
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
            // Sequence numbers 0 to 7 are unique within a trial, which lets the check below match
            // a received frame to the one sent. The length is random, from empty to the maximum.
            frames.push_back(frameOf(FrameType::Data, uint8_t(i), size_t(rng() % (kMaxPayload + 1)), uint8_t(trial)));
            const Bytes w = encodeFrame(frames.back());
            wire.insert(wire.end(), w.begin(), w.end());
        }
        Bytes noisy;
        for (uint8_t b : wire) {
            // One roll decides each byte's fate: 0 to 9 drops it, 10 to 19 changes it to another
            // value, and anything higher passes it on untouched. About 2 % of the bytes are hit in
            // all.
            const unsigned roll = rng() % 1000;
            if (roll < 10)
                continue;  // 1 % lost
            noisy.push_back(roll < 20 ? uint8_t(b ^ (1 + rng() % 255)) : b);
        }
        FrameReceiver r;
        size_t at = 0;
        for (const Frame& got : receiveAll(r, noisy)) {
            // The search only moves forward, skipping frames that never arrived. A frame that
            // comes out of order, or with a sequence number that was not sent, runs off the end
            // and fails the assertion below.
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
    // Forty bytes are missing from the end, far more than the one or two losses the receiver is
    // expected to make good in the tests above.
    wa.resize(wa.size() - 40);
    FrameReceiver r;
    EXPECT_TRUE(receiveAll(r, wa).empty());
    const Frame c = frameOf(FrameType::Status, 7, 0);
    // No quiet line is reported this time. If the receiver were still waiting for the 40 missing
    // bytes, it would swallow this frame as part of the damaged one; getting it at once shows that
    // the earlier quiet line cleared the remains.
    const auto got = receiveAll(r, encodeFrame(c), false);
    ASSERT_EQ(got.size(), 1u);
    expectSame(got[0], c);
}

TEST(Record, EncodesCompactlyAndRoundTrips)
{
    // The barcodes cover the forms an encoding might treat differently: none, 13 digits, few
    // digits, leading zeros and text that is not a number. Each must come back character for
    // character; "0000000000001" read as a plain number would return as "1".
    const std::vector<Article> cases = {
        {1, "", 1, 1, kNoBarcode, 0, 0},
        {7, "Kenyér", 2, 1, kNoBarcode, 189, 0},
        {8179, std::string(24, 'X'), 5, 12, "5991234567890", 9999999, 3},
        {12, "short code", 3, 4, "1234", 5, 1},
        {13, "leading zeros", 3, 4, "0000000000001", 5, 1},
        {14, "not digits", 3, 4, "12A4", 5, 1},
        {15, "wide values", 9, 300, "", 4000000000u, 7},
    };
    for (const Article& a : cases) {
        const Bytes b = encodeArticle(a);
        ByteReader r(b);
        EXPECT_EQ(decodeArticle(r), a) << a.plu;
        // The decoder must use up exactly the bytes of its record, otherwise the next record in a
        // stream would start in the wrong place.
        EXPECT_TRUE(r.atEnd());
    }
    // A typical record: PLU, flags, department, price, name, no barcode.
    EXPECT_EQ(encodeArticle(cases[1]).size(), 2u + 1 + 1 + 2 + 1 + std::string("Kenyér").size());
    // The PLU takes two bytes, so 65535 is the most it can hold. 70000 has to be refused, as
    // cutting it to 16 bits would silently address PLU 4464.
    EXPECT_THROW(encodeArticle(Article {70000, "", 1, 1, kNoBarcode, 0, 0}), std::out_of_range);
}

TEST(Record, TruncatedInputIsMalformed)
{
    const Bytes b = encodeArticle({7, "Kenyér", 2, 1, "5991234567890", 189, 0});
    // Tries each proper prefix, from no bytes at all to one byte short. None may decode, so a cut
    // record cannot pass for a shorter valid one.
    for (size_t n = 0; n < b.size(); ++n) {
        ByteReader r(b.data(), n);
        EXPECT_THROW(decodeArticle(r), MalformedPayload) << n;
    }
}

TEST(Digest, ChangesWithAnyFieldAndCoversOnlyItsRange)
{
    Memory m;
    for (uint32_t p = 1; p <= 300; ++p)
        m[p] = Article {p, "n" + std::to_string(p), 1, 1, kNoBarcode, p, 0};
    const RangeDigest all = memoryDigest(m);
    EXPECT_EQ(all.count, 300u);
    // The arguments are the first PLU and the number of PLUs: 129 and 128 cover 129 to 256. PLU
    // 200, altered below, lies inside, while the range 1 to 128 must keep its digest.
    const RangeDigest r1 = rangeDigest(m, 129, 128);
    EXPECT_EQ(r1.count, 128u);

    Memory changed = m;
    changed[200].price += 1;
    EXPECT_NE(memoryDigest(changed), all);
    EXPECT_NE(rangeDigest(changed, 129, 128), r1);
    EXPECT_EQ(rangeDigest(changed, 1, 128), rangeDigest(m, 1, 128));
    changed = m;
    // A single trailing space has to count, so names are digested as they are, without trimming.
    changed[200].name += ' ';
    EXPECT_NE(rangeDigest(changed, 129, 128), r1);
    changed = m;
    changed.erase(200);
    EXPECT_NE(rangeDigest(changed, 129, 128), r1);
    // A range without articles has the fixed digest of count 0 and hash 0.
    EXPECT_EQ(rangeDigest(Memory {}, 1, 128), (RangeDigest {0, 0}));
}

TEST(Messages, RoundTrip)
{
    Ack a;
    a.session = 0xBEEF;
    a.nextSeq = 200;
    // The highest and the lowest bit are set, so losing either end of the 32-bit field would be
    // noticed.
    a.sack = 0x80000001u;
    a.state = SessionState::Committed;
    a.framesExecuted = 1234;
    a.memory = {8179, 0xDEADBEEF};
    const Ack a2 = decodeAck(encode(a));
    EXPECT_EQ(a2.session, a.session);
    EXPECT_EQ(a2.nextSeq, a.nextSeq);
    EXPECT_EQ(a2.sack, a.sack);
    EXPECT_EQ(a2.state, a.state);
    EXPECT_EQ(a2.framesExecuted, a.framesExecuted);
    EXPECT_EQ(a2.memory, a.memory);

    Hello h;
    h.session = 0x1234;
    h.key = {0x0102030405060708ull, 0xF0E0D0C0B0A09080ull};
    h.model = "Model X";
    const Hello h2 = decodeHello(encode(h));
    EXPECT_EQ(h2.key, h.key);
    EXPECT_EQ(h2.model, h.model);

    DigestQuery q;
    q.request = 0xFEDC;  // request numbers are wider than a frame's sequence number
    q.first = 129;
    q.span = 8;
    q.count = 16;
    const DigestQuery q2 = decodeDigestQuery(encode(q));
    EXPECT_EQ(q2.request, q.request);
    EXPECT_EQ(q2.count, q.count);

    CheckReply c;
    c.result = CheckReply::Rejected;
    c.staged = {3, 0x8877665544332211ull};
    c.removed = 7;
    // The total is higher than the two rejections listed below, so it has to travel as a number of
    // its own and not be derived from the length of the list.
    c.rejectedCount = 30;
    c.rejections = {{12, Reason::Vat, 9}, {13, Reason::Department, 40}};
    const CheckReply c2 = decodeCheckReply(encode(c));
    EXPECT_EQ(c2.result, c.result);
    EXPECT_EQ(c2.staged, c.staged);
    EXPECT_EQ(c2.removed, 7u);
    EXPECT_EQ(c2.rejectedCount, 30u);
    ASSERT_EQ(c2.rejections.size(), 2u);
    EXPECT_EQ(c2.rejections[1].plu, 13u);
    EXPECT_EQ(c2.rejections[1].reason, Reason::Department);
    EXPECT_EQ(c2.rejections[1].value, 40u);
    // A full page of rejections fits one frame.
    c.rejections.assign(kMaxRejectionsPerReply, {8179, Reason::Price, 99999999});
    EXPECT_LE(encode(c).size(), kMaxPayload);

    std::vector<Op> ops(3);
    ops[0].article = {5, "a", 1, 2, kNoBarcode, 3, 0};
    ops[1].kind = Op::Delete;
    ops[1].plu = 6;
    ops[2].kind = Op::Clear;
    ops[2].plu = 100;
    ops[2].last = 227;
    // The operations are written back to back through one writer, with nothing between them. Each
    // must therefore show by itself where it ends, and decodeOps goes on until the payload is used
    // up.
    Bytes payload;
    ByteWriter w(payload);
    for (const Op& op : ops)
        encodeOp(w, op);
    const std::vector<Op> back = decodeOps(payload);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0].article, ops[0].article);
    EXPECT_EQ(back[1].kind, Op::Delete);
    EXPECT_EQ(back[1].plu, 6u);
    EXPECT_EQ(back[2].last, 227u);
    // A stray byte after three good operations makes the whole payload malformed; the good ones
    // are not returned.
    payload.push_back(0x7f);
    EXPECT_THROW(decodeOps(payload), MalformedPayload);
}

TEST(KeyedDigest, SipHashReferenceVectorsWhateverTheCuts)
{
    // The reference key 00..0f; messages 00.., of length 0 and 15 (the published vectors).
    DigestKey key;
    // Packs the key bytes with the lowest first: k0 becomes 0x0706050403020100 and k1
    // 0x0f0e0d0c0b0a0908. The values are ORed in, which relies on a new DigestKey starting at
    // zero.
    for (int i = 0; i < 8; ++i) {
        key.k0 |= uint64_t(i) << (8 * i);
        key.k1 |= uint64_t(i + 8) << (8 * i);
    }
    EXPECT_EQ(SipHash(key).finish(), 0x726fdb47dd0e0e31ull);
    uint8_t msg[15];
    for (int i = 0; i < 15; ++i)
        msg[i] = uint8_t(i);
    // The 15 bytes are added in two pieces, cut at each possible place. SipHash works on 8-byte
    // words, so a cut at 3 leaves a part word that the second piece has to complete, and cuts at 0
    // and 15 add an empty piece. The digest may depend only on the bytes, not on how they were
    // handed over.
    for (size_t cut = 0; cut <= sizeof msg; ++cut) {
        SipHash h(key);
        h.add(msg, cut);
        h.add(msg + cut, sizeof msg - cut);
        EXPECT_EQ(h.finish(), 0xa129ca6149be45e5ull) << cut;
    }
}

TEST(KeyedDigest, DependsOnKeyCountAndEveryField)
{
    const Memory m {{1, {1, "Tej", 1, 1, kNoBarcode, 100, 0}}, {2, {2, "Kenyér", 2, 3, "5991234567890", 250, 0}}};
    // The keys differ only in their second word, so a digest that ignored it would fail the next
    // check.
    const DigestKey k1 {1, 2}, k2 {1, 3};
    EXPECT_EQ(keyedDigest(m, k1), keyedDigest(m, k1));
    EXPECT_NE(keyedDigest(m, k1).hash, keyedDigest(m, k2).hash);
    EXPECT_EQ(keyedDigest(m, k1).count, 2u);
    Memory changed = m;
    changed[2].price = 251;
    EXPECT_NE(keyedDigest(changed, k1).hash, keyedDigest(m, k1).hash);
    // Even an empty memory depends on the key, unlike rangeDigest, where it always gives hash 0.
    EXPECT_NE(keyedDigest(Memory {}, k1).hash, keyedDigest(Memory {}, k2).hash);
}

TEST(Crc32, EmptyInputKeepsThePreviousValue)
{
    // An empty piece in a chain must leave the value alone, and a null pointer is accepted when
    // the length is 0.
    EXPECT_EQ(crc32(nullptr, 0, 0x1234u), 0x1234u);
}

// Compresses 2000 mixed operations with the given codec, then checks two things: that each
// operation becomes available exactly at the stream position compressOps reports for it, and that
// the stream decodes to the same operations whatever pieces it arrives in.
void arrivesWholeHoweverItIsCut(OpCodec codec)
{
    std::vector<Op> ops;
    size_t rawSize = 0;
    for (uint32_t plu = 1; plu <= 2000; ++plu) {
        Op op;
        // Multiples of 97 become 20 clears and multiples of 89 become 22 deletes; the other 1958
        // are articles. The two never meet below 2001, as 89 * 97 is 8633.
        if (plu % 97 == 0) {
            op.kind = Op::Clear;
            op.plu = plu;
            op.last = plu + 3;
        } else if (plu % 89 == 0) {
            op.kind = Op::Delete;
            op.plu = plu;
        } else {
            op.article = {plu, "Termék " + std::to_string(plu * 31 % 1000), 1 + plu % 5,
                          1 + plu % 12, plu % 2 ? std::string(kNoBarcode) : "599" + std::to_string(1000000000 + plu),
                          plu * 7919 % 10000000, plu % 4};
        }
        rawSize += opWireSize(op);
        ops.push_back(op);
    }
    const CompressedOps c = compressOps(ops, codec);
    EXPECT_LT(c.stream.size(), rawSize);
    // One end position for each operation. The code below indexes opEnds with operation numbers,
    // so a mismatch has to stop the test here.
    ASSERT_EQ(c.opEnds.size(), ops.size());
    EXPECT_LE(c.opEnds.back(), c.stream.size());
    EXPECT_TRUE(std::is_sorted(c.opEnds.begin(), c.opEnds.end()));
    EXPECT_TRUE(compressOps({}, codec).stream.empty());
    // An operation comes out exactly when the register has its stream up to opEnds.
    for (size_t i : {size_t(0), ops.size() / 2, ops.size() - 1}) {
        SCOPED_TRACE(i);
        // Two separate readers, because a reader carries its state from one feed to the next and
        // each of these has to start at the beginning of the stream.
        OpStreamReader upTo(codec), before(codec);
        const auto begin = c.stream.begin();
        // Counts the operations whose end lies within the prefix. Several may end at the same
        // byte, so the index alone does not give the number: with ends 3, 5, 5, 9, a prefix of 5
        // completes three operations and a prefix of 4 only one.
        auto completeBy = [&](size_t prefix) {
            return size_t(std::count_if(c.opEnds.begin(), c.opEnds.end(),
                                        [&](size_t e) { return e <= prefix; }));
        };
        const size_t all = upTo.feed(Bytes(begin, begin + ptrdiff_t(c.opEnds[i]))).size();
        EXPECT_EQ(all, completeBy(c.opEnds[i]));
        EXPECT_GT(all, i);
        EXPECT_EQ(before.feed(Bytes(begin, begin + ptrdiff_t(c.opEnds[i] - 1))).size(),
                  completeBy(c.opEnds[i] - 1));
        // With one byte less, operation i must still be missing, so its end position is not merely
        // sufficient but the earliest possible.
        EXPECT_LE(completeBy(c.opEnds[i] - 1), i);
    }

    for (size_t piece : {size_t(1), size_t(7), size_t(220), c.stream.size()}) {
        SCOPED_TRACE(piece);
        OpStreamReader reader(codec);
        std::vector<Op> back;
        for (size_t at = 0; at < c.stream.size(); at += piece) {
            // Asked before each piece is fed: while any byte is outstanding the reader may not
            // claim the end, even if all operations are already out.
            EXPECT_FALSE(reader.finished());
            const size_t n = std::min(piece, c.stream.size() - at);
            for (Op& op : reader.feed(Bytes(c.stream.begin() + ptrdiff_t(at),
                                            c.stream.begin() + ptrdiff_t(at + n))))
                back.push_back(std::move(op));
        }
        EXPECT_TRUE(reader.finished());
        ASSERT_EQ(back.size(), ops.size());
        for (size_t i = 0; i < ops.size(); ++i) {
            ASSERT_EQ(back[i].kind, ops[i].kind) << i;
            EXPECT_EQ(back[i].article, ops[i].article) << i;
            EXPECT_EQ(back[i].plu, ops[i].plu) << i;
            EXPECT_EQ(back[i].last, ops[i].last) << i;
        }
        // Once the stream has ended, a further byte is an error and is not quietly ignored.
        EXPECT_THROW(reader.feed({0}), MalformedPayload);
    }
}

TEST(OpStream, ArrivesWholeHoweverItIsCutAndEndsOnlyAtItsEnd)
{
    // Both codecs have to keep the same promises, so neither gets expectations of its own.
    for (const OpCodec codec : {OpCodec::RecordModel, OpCodec::Deflate}) {
        SCOPED_TRACE(int(codec));
        arrivesWholeHoweverItIsCut(codec);
    }
}
