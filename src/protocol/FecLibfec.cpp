#include "protocol/Fec.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

extern "C" {
#include <fec.h>
}

namespace protocol::fec {

namespace {

// One codec per (nroots, pad): GF(256) with polynomial 0x11d, first root 1, primitive 1 (both
// ends must agree on these).
void* codecFor(int nroots, int pad)
{
    // Freed with the map at exit, so that a leak check sees only real leaks.
    struct Free {
        void operator()(void* rs) const { free_rs_char(rs); }
    };
    static std::mutex mutex;
    static std::map<std::pair<int, int>, std::unique_ptr<void, Free>> codecs;
    std::lock_guard lock(mutex);
    auto& rs = codecs[{nroots, pad}];
    if (!rs)
        rs.reset(init_rs_char(8, 0x11d, 1, 1, nroots, pad));
    return rs.get();
}

} // namespace

void encode(const uint8_t* data, size_t k, uint8_t* parity, int nroots)
{
    const int pad = 255 - nroots - int(k);
    std::vector<uint8_t> copy(data, data + k); // the codec takes a non-const pointer
    encode_rs_char(codecFor(nroots, pad), copy.data(), parity);
}

int decode(uint8_t* block, size_t k, int nroots)
{
    const int pad = 255 - nroots - int(k);
    const size_t n = k + size_t(nroots);
    std::vector<uint8_t> work(block, block + n);
    const int fixed = decode_rs_char(codecFor(nroots, pad), work.data(), nullptr, 0);
    if (fixed < 0)
        return -1;
    // A correction the codec placed in the (virtual) zero padding is a miscorrection: the
    // result must re-encode to its own parity.
    std::vector<uint8_t> parity(static_cast<size_t>(nroots));
    encode(work.data(), k, parity.data(), nroots);
    if (std::memcmp(parity.data(), work.data() + k, size_t(nroots)) != 0)
        return -1;
    std::memcpy(block, work.data(), n);
    return fixed;
}

} // namespace protocol::fec
