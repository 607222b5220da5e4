// The record codec and the range digests over records.
#include "protocol/Record.h"

#include <gtest/gtest.h>

using namespace protocol;

TEST(Record, EncodesCompactlyAndRoundTrips)
{
    // The barcodes are short, zero-led, non-numeric, empty or absent, because each must come back
    // as the exact text: "0000000000001" kept as a mere number would return as "1".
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
        // The decoder must use up exactly what the encoder wrote, or a record following in the
        // same buffer would be read from the wrong byte.
        EXPECT_TRUE(r.atEnd());
    }
    // A typical record: PLU, flags, department, price, name, no barcode.
    EXPECT_EQ(encodeArticle(cases[1]).size(), 2u + 1 + 1 + 2 + 1 + std::string("Kenyér").size());
    EXPECT_THROW(encodeArticle(Article{70000, "", 1, 1, kNoBarcode, 0, 0}), std::out_of_range);
}

TEST(Record, TruncatedInputIsMalformed)
{
    const Bytes b = encodeArticle({7, "Kenyér", 2, 1, "5991234567890", 189, 0});
    // Every proper prefix, the empty one included, must throw rather than give an article with
    // fields missing.
    for (size_t n = 0; n < b.size(); ++n) {
        ByteReader r(b.data(), n);
        EXPECT_THROW(decodeArticle(r), MalformedPayload) << n;
    }
}

TEST(Digest, ChangesWithAnyFieldAndCoversOnlyItsRange)
{
    Memory m;
    for (uint32_t p = 1; p <= 300; ++p)
        m[p] = Article{p, "n" + std::to_string(p), 1, 1, kNoBarcode, p, 0};
    const RangeDigest all = memoryDigest(m);
    EXPECT_EQ(all.count, 300u);
    // The arguments are first PLU and length: 129 to 256. PLU 200, altered below, lies inside it
    // and outside 1 to 128.
    const RangeDigest r1 = rangeDigest(m, 129, 128);
    EXPECT_EQ(r1.count, 128u);

    Memory changed = m;
    changed[200].price += 1;
    EXPECT_NE(memoryDigest(changed), all);
    EXPECT_NE(rangeDigest(changed, 129, 128), r1);
    EXPECT_EQ(rangeDigest(changed, 1, 128), rangeDigest(m, 1, 128));
    // Back to the original before each change, so that one difference alone has to move the
    // digest.
    changed = m;
    changed[200].name += ' ';
    EXPECT_NE(rangeDigest(changed, 129, 128), r1);
    changed = m;
    changed.erase(200);
    EXPECT_NE(rangeDigest(changed, 129, 128), r1);
    EXPECT_EQ(rangeDigest(Memory{}, 1, 128), (RangeDigest{0, 0}));
}
