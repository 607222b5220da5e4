// The record codec against values at the edges of what the register's wire form holds.
#include "protocol/OpStream.h"

#include <gtest/gtest.h>

#include <future>

using namespace protocol;

namespace {

// The PLU goes into the Article; the two zeros after it are the op's own fields, which only the
// Delete and Clear cases below fill in.
Op upsert(uint32_t plu, std::string name, uint32_t vat, uint32_t dep, std::string barcode, uint32_t price,
          uint32_t decimals)
{
    return Op{Op::Upsert, Article{plu, std::move(name), vat, dep, std::move(barcode), price, decimals}, 0, 0};
}

// Feeds the stream to one reader in pieces of `piece` bytes, the last one shorter: 10 bytes by 3
// go in as 3, 3, 3 and 1. The reader must live across the pieces, since a piece may end inside an
// op. `piece` must not be 0, or the loop never advances.
std::vector<Op> decodeAll(const Bytes& stream, size_t piece, bool& finished)
{
    OpStreamReader reader(OpCodec::RecordModel);
    std::vector<Op> back;
    for (size_t at = 0; at < stream.size(); at += piece) {
        const size_t n = std::min(piece, stream.size() - at);
        for (Op& op : reader.feed(Bytes(stream.begin() + ptrdiff_t(at), stream.begin() + ptrdiff_t(at + n))))
            back.push_back(std::move(op));
    }
    // Asked only after the last piece, and handed back rather than asserted, so the caller can
    // judge it with its own trace.
    finished = reader.finished();
    return back;
}

} // namespace

TEST(RecordModel, EdgeValuesComeBackExactly)
{
    std::string everyByte;
    // 255 characters, the longest name the codec takes, as the next test refuses 256. Zero is left
    // out here and has its own one-byte name below.
    for (int b = 255; b >= 1; --b)
        everyByte += char(b);
    const std::vector<Op> ops = {
        upsert(1, "", 0, 0, kNoBarcode, 0, 0),
        upsert(2, "Kenyér", 1, 1, "5991234567892", 9, 0), // valid EAN-13
        upsert(3, "Kenyér", 1, 1, "5991234567893", 10, 0), // wrong check digit
        upsert(2, "Tej", 5, 255, "5991234567892", 4294967295u, 3), // a step back, same code
        upsert(65535, everyByte, 7, 4294967295u, "", 1000000, 3), // empty barcode
        upsert(9, std::string(1, '\0'), 8, 0, std::string(255, '9'), 99, 4), // wide VAT, decimals
        upsert(10, "Víz", 4294967295u, 3, "12345678", 100, 4294967295u), // EAN-8
        upsert(11, std::string(255, ' '), 2, 3, "0000000000017", 5, 1), // leading zeros
        Op{Op::Delete, {}, 65535, 0},
        Op{Op::Clear, {}, 0, 65535},
        Op{Op::Delete, {}, 0, 0},
        upsert(1, "A", 1, 1, kNoBarcode, 1, 0),
    };
    const CompressedOps c = compressOps(ops, OpCodec::RecordModel);
    ASSERT_EQ(c.opEnds.size(), ops.size());
    // One end offset per op, and the last op ends where the stream does, so no bytes trail it.
    EXPECT_EQ(c.opEnds.back(), c.stream.size());
    // Single bytes split every op longer than one byte, threes shift the cuts, and the whole
    // stream goes in at once; the result must not depend on the cutting.
    for (size_t piece : {size_t(1), size_t(3), c.stream.size()}) {
        SCOPED_TRACE(piece);
        bool finished = false;
        const std::vector<Op> back = decodeAll(c.stream, piece, finished);
        EXPECT_TRUE(finished);
        ASSERT_EQ(back.size(), ops.size());
        for (size_t i = 0; i < ops.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(back[i].kind, ops[i].kind);
            EXPECT_EQ(back[i].article, ops[i].article);
            EXPECT_EQ(back[i].plu, ops[i].plu);
            EXPECT_EQ(back[i].last, ops[i].last);
        }
    }
}

TEST(RecordModel, RefusesWhatTheWireFormCannotHold)
{
    // Each op is one past a limit whose last good value is in the test above: 65535 for PLUs, 255
    // bytes for name and barcode.
    const Op tooLarge[] = {
        upsert(65536, "A", 1, 1, kNoBarcode, 1, 0),
        upsert(1, std::string(256, 'A'), 1, 1, kNoBarcode, 1, 0),
        upsert(1, "A", 1, 1, std::string(256, '1'), 1, 0),
        Op{Op::Delete, {}, 65536, 0},
        Op{Op::Clear, {}, 1, 65536},
    };
    for (const Op& op : tooLarge) {
        // The encoder has to throw: a value silently cut to 16 bits would turn PLU 65536 into 0,
        // another article.
        EXPECT_THROW(compressOps({op}, OpCodec::RecordModel), std::out_of_range);
        if (op.kind == Op::Upsert) { // the other codec cuts Delete and Clear PLUs to 16 bits
            EXPECT_THROW(compressOps({op}, OpCodec::Deflate), std::out_of_range);
        }
    }
}

TEST(RecordModel, AStreamOfAnotherCodecIsMalformed)
{
    const std::vector<Op> ops(20, upsert(1, "Alma", 1, 1, kNoBarcode, 100, 0));
    const Bytes deflated = compressOps(ops, OpCodec::Deflate).stream;
    OpStreamReader reader(OpCodec::RecordModel);
    // The bytes are refused by feed itself, before the caller gets any op from them.
    EXPECT_THROW(reader.feed(deflated), MalformedPayload);
}

TEST(RecordModel, EqualListsGiveEqualStreams)
{
    // Both ends start from the same state: no history leaks from one session into the next.
    const std::vector<Op> ops = {upsert(1, "Alma", 1, 1, "5991234567892", 100, 0),
                                 upsert(2, "Körte", 2, 3, kNoBarcode, 250, 0)};
    const CompressedOps plain = compressOps(ops, OpCodec::RecordModel);
    EXPECT_EQ(plain.stream, compressOps(ops, OpCodec::RecordModel).stream);
    // An encoder primed beforehand, on another thread, codes alike; once used it primes anew.
    recordmodel::Encoder primed = std::async(std::launch::async, [] { return recordmodel::Encoder(); }).get();
    const CompressedOps early = compressOps(ops, primed);
    EXPECT_EQ(early.stream, plain.stream);
    EXPECT_EQ(early.opEnds, plain.opEnds);
    // The second use of the same encoder: model state left over from the first list would change
    // these bytes.
    EXPECT_EQ(compressOps(ops, primed).stream, plain.stream);
}
