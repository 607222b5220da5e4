// The record stream: operations cut into pieces and reassembled.
#include "protocol/OpStream.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace protocol;

// Builds 2000 mixed operations, compresses them with the given codec and checks the stream from
// two sides: that opEnds tells exactly which operations a prefix completes, and that feeding the
// stream in pieces of several sizes returns the same operations in order.
void arrivesWholeHoweverItIsCut(OpCodec codec)
{
    std::vector<Op> ops;
    size_t rawSize = 0;
    for (uint32_t plu = 1; plu <= 2000; ++plu) {
        Op op;
        // No number up to 2000 divides by both 97 and 89 (97 * 89 = 8633), so the order of these
        // tests does not matter. They give 20 clears, 22 deletes and 1958 articles.
        if (plu % 97 == 0) {
            op.kind = Op::Clear;
            op.plu = plu;
            op.last = plu + 3;
        } else if (plu % 89 == 0) {
            op.kind = Op::Delete;
            op.plu = plu;
        } else {
            // Even numbers get a 13-digit barcode, such as 5991000000002 for 2, and odd ones none.
            // The price wraps from 1263 on, where 10001697 becomes 1697.
            op.article = {plu,
                          "Termék " + std::to_string(plu * 31 % 1000),
                          1 + plu % 5,
                          1 + plu % 12,
                          plu % 2 ? std::string(kNoBarcode) : "599" + std::to_string(1000000000 + plu),
                          plu * 7919 % 10000000,
                          plu % 4};
        }
        rawSize += opWireSize(op);
        ops.push_back(op);
    }
    const CompressedOps c = compressOps(ops, codec);
    EXPECT_LT(c.stream.size(), rawSize);
    ASSERT_EQ(c.opEnds.size(), ops.size());
    EXPECT_LE(c.opEnds.back(), c.stream.size());
    EXPECT_TRUE(std::is_sorted(c.opEnds.begin(), c.opEnds.end()));
    EXPECT_TRUE(compressOps({}, codec).stream.empty());
    // An operation comes out exactly when the register has its stream up to opEnds.
    for (size_t i : {size_t(0), ops.size() / 2, ops.size() - 1}) {
        SCOPED_TRACE(i);
        OpStreamReader upTo(codec), before(codec);
        const auto begin = c.stream.begin();
        // Counts ends instead of using i + 1, because operations may share an end: with ends 5, 9,
        // 9 a prefix of 9 completes three and a prefix of 8 only one.
        auto completeBy = [&](size_t prefix) {
            return size_t(
                std::count_if(c.opEnds.begin(), c.opEnds.end(), [&](size_t e) { return e <= prefix; }));
        };
        const size_t all = upTo.feed(Bytes(begin, begin + ptrdiff_t(c.opEnds[i]))).size();
        EXPECT_EQ(all, completeBy(c.opEnds[i]));
        EXPECT_GT(all, i);
        // Needs its own reader, since upTo has already consumed the prefix. One byte less must
        // hold back operation i.
        EXPECT_EQ(before.feed(Bytes(begin, begin + ptrdiff_t(c.opEnds[i] - 1))).size(),
                  completeBy(c.opEnds[i] - 1));
        EXPECT_LE(completeBy(c.opEnds[i] - 1), i);
    }

    for (size_t piece : {size_t(1), size_t(7), size_t(220), c.stream.size()}) {
        SCOPED_TRACE(piece);
        OpStreamReader reader(codec);
        std::vector<Op> back;
        for (size_t at = 0; at < c.stream.size(); at += piece) {
            // Checked before each piece, so the reader may not report the end while bytes are
            // still due.
            EXPECT_FALSE(reader.finished());
            const size_t n = std::min(piece, c.stream.size() - at);
            for (Op& op :
                 reader.feed(Bytes(c.stream.begin() + ptrdiff_t(at), c.stream.begin() + ptrdiff_t(at + n))))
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
        // Once finished, the reader must refuse even a single zero byte.
        EXPECT_THROW(reader.feed({0}), MalformedPayload);
    }
}

TEST(OpStream, ArrivesWholeHoweverItIsCutAndEndsOnlyAtItsEnd)
{
    for (const OpCodec codec : {OpCodec::RecordModel, OpCodec::Deflate}) {
        SCOPED_TRACE(int(codec));
        arrivesWholeHoweverItIsCut(codec);
    }
}
