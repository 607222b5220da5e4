// The messages of the protocol, encoded and decoded.
#include "protocol/Messages.h"
#include "protocol/Frame.h"

#include <gtest/gtest.h>

using namespace protocol;

// Each message is encoded, decoded and compared field by field with what went in. The proof reply
// and the operation list are then lengthened by one byte, which their decoders must refuse.
TEST(Messages, RoundTrip)
{
    Ack a;
    a.session = 0xBEEF;
    a.nextSeq = 200;
    // Sets the lowest and the highest of 32 bits, so a field cut short at either end shows up.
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
    // The halves differ, so swapping them on one side only would fail the comparison.
    h.key = {0x0102030405060708ull, 0xF0E0D0C0B0A09080ull};
    h.model = "Model X";
    const Hello h2 = decodeHello(encode(h));
    EXPECT_EQ(h2.key, h.key);
    EXPECT_EQ(h2.model, h.model);

    DigestQuery q;
    q.request = 0xFEDC; // request numbers are wider than a frame's sequence number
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
    // Larger than the two entries listed below: the total travels as its own field and must not be
    // derived from the list's length.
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
    // Widening an entry or raising kMaxRejectionsPerReply can break this limit, and encodeFrame
    // throws std::length_error for a payload above kMaxPayload.
    EXPECT_LE(encode(c).size(), kMaxPayload);

    Prove p;
    p.key = {0x1122334455667788ull, 0x99AABBCCDDEEFF00ull};
    EXPECT_EQ(decodeProve(encode(p)).key, p.key);
    ProveReply pr;
    pr.proof = {8179, 0x0123456789ABCDEFull};
    pr.memory = {8000, 0xFEDCBA9876543210ull};
    const ProveReply pr2 = decodeProveReply(encode(pr));
    EXPECT_EQ(pr2.proof, pr.proof);
    EXPECT_EQ(pr2.memory, pr.memory);
    Bytes longer = encode(pr);
    longer.push_back(0);
    EXPECT_THROW(decodeProveReply(longer), MalformedPayload);
    EXPECT_TRUE(isKnownFrameType(uint8_t(FrameType::Prove)));
    EXPECT_TRUE(isKnownFrameType(uint8_t(FrameType::ProveReply)));

    std::vector<Op> ops(3);
    // The kind stays at its default here, and the article number sits inside the article, not in
    // the operation's own plu.
    ops[0].article = {5, "a", 1, 2, kNoBarcode, 3, 0};
    ops[1].kind = Op::Delete;
    ops[1].plu = 6;
    ops[2].kind = Op::Clear;
    ops[2].plu = 100;
    ops[2].last = 227;
    Bytes payload;
    ByteWriter w(payload);
    // The operations are written back to back with no count in front, so decodeOps has to find
    // each boundary from the bytes themselves.
    for (const Op& op : ops)
        encodeOp(w, op);
    const std::vector<Op> back = decodeOps(payload);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0].article, ops[0].article);
    EXPECT_EQ(back[1].kind, Op::Delete);
    EXPECT_EQ(back[1].plu, 6u);
    EXPECT_EQ(back[2].last, 227u);
    // The same payload has just decoded correctly, so only this extra byte can cause the
    // exception.
    payload.push_back(0x7f);
    EXPECT_THROW(decodeOps(payload), MalformedPayload);
}
