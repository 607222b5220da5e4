// Reed-Solomon parity: corrections up to half the parity, and our own codec against the system's.
#include "protocol/Fec.h"
#include "protocol/Bytes.h"
#include "protocol/ReedSolomon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

using namespace protocol;

TEST(Fec, CorrectsUpToHalfTheParity)
{
    std::mt19937 rng(3);
    for (int nroots : {4, 12, 22}) {
        for (size_t k : {size_t(4), size_t(40), size_t(255 - nroots)}) {
            Bytes block(k + size_t(nroots));
            for (size_t i = 0; i < k; ++i)
                block[i] = uint8_t(rng());
            fec::encode(block.data(), k, block.data() + k, nroots);
            const Bytes clean = block;
            Bytes damaged = block;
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
                Bytes b = a;
                const int fixedTheirs = fec::decode(a.data(), k, nroots);
                const int fixedOurs = rs::decode(b.data(), k, nroots);
                EXPECT_EQ(fixedOurs, fixedTheirs) << nroots << " " << k << " " << errors;
                EXPECT_EQ(b, a) << nroots << " " << k << " " << errors;
                if (errors <= nroots / 2) {
                    EXPECT_EQ(b, block) << nroots << " " << k << " " << errors;
                }
            }
        }
    }
}
