#pragma once
// The whole-memory digest: SipHash-2-4 (64 bits) keyed by a value the host draws for each
// session, over the records' binary form in PLU order and their count. Without the key a
// register cannot know the digest of a memory it does not hold, so it cannot pass the check
// by echoing or by a crafted collision.
#include "protocol/Record.h"

#include <cstddef>
#include <cstdint>

namespace protocol {

struct DigestKey {
    uint64_t k0 = 0;
    uint64_t k1 = 0;
    bool operator==(const DigestKey&) const = default;
};

// Incremental SipHash-2-4.
class SipHash {
public:
    explicit SipHash(const DigestKey& key);
    void add(const void* data, size_t size);
    uint64_t finish() const;

private:
    void compress(uint64_t m);
    uint64_t v_[4];
    uint64_t tail_ = 0;
    int tailBytes_ = 0;
    uint64_t length_ = 0;
};

struct MemoryDigest {
    uint32_t count = 0; // records
    uint64_t hash = 0;
    bool operator==(const MemoryDigest&) const = default;
};

MemoryDigest keyedDigest(const Memory& m, const DigestKey& key);

} // namespace protocol
