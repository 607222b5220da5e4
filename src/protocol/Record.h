#pragma once
// One PLU record as it travels and as the register keeps it, and the digests both ends
// compute over records (per PLU range and over the whole memory).
#include "common/PluRules.h"
#include "protocol/Bytes.h"

#include <cstdint>
#include <map>
#include <string>

namespace protocol {

inline constexpr uint32_t kMaxPlu = plu::kMaxNumber;
inline constexpr uint32_t kMaxPrice = plu::kMaxPrice;
inline constexpr size_t kMaxNameBytes = plu::kMaxStoredName;
inline constexpr const char* kNoBarcode = "0000000000000";

struct Article {
    uint32_t plu = 0;
    std::string name; // Windows-1250 bytes, trailing fill spaces removed
    uint32_t vat = 0; // 1..5 for A..E
    uint32_t department = 0;
    std::string barcode; // digits as written in the article file; kNoBarcode for none
    uint32_t price = 0; // whole forints
    uint32_t decimals = 0; // decimal places of a quantity

    bool operator==(const Article&) const = default;
};

// Records by PLU number: the register's memory, or the article file's content.
using Memory = std::map<uint32_t, Article>;

// Compact binary form (canonical: equal records give equal bytes).
//   plu u16 | flags | department varint | price varint | name (u8 length + bytes) | barcode
//   flags: bits 0-2 VAT, bits 3-4 decimals, bits 5-6 barcode form, bit 7 wide VAT/decimals
//   barcode forms: 0 = kNoBarcode (no bytes), 1 = 13 digits in 6 bytes, 2 = u8 length + bytes
// Values the form cannot hold (PLU over 65535, name or barcode over 255 bytes) throw
// std::out_of_range; the register checks the ranges it accepts after decoding.
void encodeArticle(ByteWriter& out, const Article& a);
Bytes encodeArticle(const Article& a);
Article decodeArticle(ByteReader& in); // throws MalformedPayload

// CRC-32 over the encoded records with first <= PLU < first + span, in PLU order.
struct RangeDigest {
    uint32_t count = 0;
    uint32_t crc = 0;
    bool operator==(const RangeDigest&) const = default;
};
RangeDigest rangeDigest(const Memory& m, uint32_t first, uint32_t span);
RangeDigest memoryDigest(const Memory& m);

} // namespace protocol
