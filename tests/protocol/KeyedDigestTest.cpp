// The keyed whole-memory digest.
#include "protocol/KeyedDigest.h"

#include <gtest/gtest.h>

using namespace protocol;

// Checks SipHash against fixed results first, then keyedDigest for its dependence on key, count
// and content.
TEST(KeyedDigest, SipHashReferenceVectorsWhateverTheCuts)
{
    // The reference key 00..0f; messages 00.., of length 0 and 15 (the published vectors).
    DigestKey key;
    // Fills the key lowest byte first, giving k0 = 0x0706050403020100 and k1 = 0x0f0e0d0c0b0a0908.
    // The |= relies on both halves starting at zero.
    for (int i = 0; i < 8; ++i) {
        key.k0 |= uint64_t(i) << (8 * i);
        key.k1 |= uint64_t(i + 8) << (8 * i);
    }
    EXPECT_EQ(SipHash(key).finish(), 0x726fdb47dd0e0e31ull);
    uint8_t msg[15];
    for (int i = 0; i < 15; ++i)
        msg[i] = uint8_t(i);
    // Cuts 0 and 15 make one add empty; the others, except 8, leave a partial eight-byte word
    // between the adds.
    for (size_t cut = 0; cut <= sizeof msg; ++cut) {
        SipHash h(key);
        h.add(msg, cut);
        h.add(msg + cut, sizeof msg - cut);
        EXPECT_EQ(h.finish(), 0xa129ca6149be45e5ull) << cut;
    }
}

TEST(KeyedDigest, DependsOnKeyCountAndEveryField)
{
    const Memory m{{1, {1, "Tej", 1, 1, kNoBarcode, 100, 0}},
                   {2, {2, "Kenyér", 2, 3, "5991234567890", 250, 0}}};
    const DigestKey k1{1, 2}, k2{1, 3};
    EXPECT_EQ(keyedDigest(m, k1), keyedDigest(m, k1));
    EXPECT_NE(keyedDigest(m, k1).hash, keyedDigest(m, k2).hash);
    EXPECT_EQ(keyedDigest(m, k1).count, 2u);
    Memory changed = m;
    // Only a price moves, so key and count cannot explain the new hash.
    changed[2].price = 251;
    EXPECT_NE(keyedDigest(changed, k1).hash, keyedDigest(m, k1).hash);
    EXPECT_NE(keyedDigest(Memory{}, k1).hash, keyedDigest(Memory{}, k2).hash);
}
