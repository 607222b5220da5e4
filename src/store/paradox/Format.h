#pragma once
// Byte-level pieces of the Paradox format shared by the reader and the writer.
// Header and block fields are little-endian; field data in records is big-endian with the
// sign bit flipped, so that an all-zero field is blank.
#include <cstdint>
#include <cstring>

#include "store/paradox/Paradox.h"

namespace paradox::format {

// Fixed header offsets.
inline constexpr int kRecordSize = 0x00;
inline constexpr int kHeaderSize = 0x02;
inline constexpr int kFileType = 0x04;
inline constexpr int kBlockSize = 0x05;
inline constexpr int kRecordCount = 0x06;
inline constexpr int kNextBlock = 0x0A;
inline constexpr int kFileBlocks = 0x0C;
inline constexpr int kFirstBlock = 0x0E;
inline constexpr int kLastBlock = 0x10;
inline constexpr int kIndexRoot = 0x1E;
inline constexpr int kIndexLevels = 0x20;
inline constexpr int kFieldCount = 0x21;
inline constexpr int kKeyFieldCount = 0x23;
inline constexpr int kEncryption1 = 0x25;
inline constexpr int kSortOrder = 0x29;
inline constexpr int kFileVersion = 0x39;
inline constexpr int kMaxBlocks = 0x3A;
inline constexpr int kRealHeaderSize = 0x51;
inline constexpr int kEncryption2 = 0x5C;
inline constexpr int kCodePage = 0x6A;
inline constexpr int kFieldInfoV4 = 0x78; // .DB from level 4 on
inline constexpr int kFieldInfoV3 = 0x58; // .DB of level 3, .PX and .Y files

inline constexpr int kFileTypeKeyed = 0;
inline constexpr int kFileTypeIndex = 1;
inline constexpr int kFileTypeUnkeyed = 2;
inline constexpr int kVersion7 = 0x0C;
inline constexpr int kBlockHeader = 6;
inline constexpr int kTableNameV7 = 261;
inline constexpr int kTableNameOld = 79;

inline std::uint16_t le16(const unsigned char* p)
{
    return std::uint16_t(p[0] | (p[1] << 8));
}
inline std::uint32_t le32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16)
        | (std::uint32_t(p[3]) << 24);
}
inline void putLe16(unsigned char* p, std::uint32_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}
inline void putLe32(unsigned char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}

inline bool allZero(const unsigned char* p, int n)
{
    for (int i = 0; i < n; ++i)
        if (p[i])
            return false;
    return true;
}

// Big-endian integer with the sign bit flipped; n is 1, 2 or 4. The caller handles blanks.
inline std::int32_t decodeInt(const unsigned char* p, int n)
{
    std::uint32_t u = 0;
    for (int i = 0; i < n; ++i)
        u = (u << 8) | p[i];
    const std::uint32_t sign = 1u << (8 * n - 1);
    u ^= sign;
    // Sign-extend from n bytes.
    if (n < 4 && (u & sign))
        u |= ~((sign << 1) - 1);
    return std::int32_t(u);
}
inline void encodeInt(unsigned char* p, int n, std::int32_t v)
{
    std::uint32_t u = std::uint32_t(v) ^ (1u << (8 * n - 1));
    for (int i = n - 1; i >= 0; --i) {
        p[i] = std::uint8_t(u);
        u >>= 8;
    }
}

// Doubles: positive numbers get the sign bit set, negative ones have every byte inverted,
// so the bytes sort as the numbers do.
inline double decodeDouble(const unsigned char* p)
{
    unsigned char b[8];
    std::memcpy(b, p, 8);
    if (b[0] & 0x80)
        b[0] ^= 0x80;
    else
        for (auto& c : b)
            c = std::uint8_t(~c);
    std::uint64_t u = 0;
    for (unsigned char c : b)
        u = (u << 8) | c;
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}
inline void encodeDouble(unsigned char* p, double d)
{
    std::uint64_t u;
    std::memcpy(&u, &d, 8);
    for (int i = 7; i >= 0; --i) {
        p[i] = std::uint8_t(u);
        u >>= 8;
    }
    if (p[0] & 0x80)
        for (int i = 0; i < 8; ++i)
            p[i] = std::uint8_t(~p[i]);
    else
        p[0] |= 0x80;
}

// Fast text conversion for the record loops (a codec per field would dominate the run time).
// Decodes Alpha bytes by the header's code page.
QString decodeText(const unsigned char* p, int len, int codePage);
// The text's bytes in the code page; throws common::EncodingError like common::toCodePage.
QByteArray encodeText(const QString& text, int codePage);
// The same bytes written straight into a field of n bytes, cut at n; returns the bytes written.
// The field must be zero beyond them (a blank record). Throws like encodeText.
int encodeTextInto(unsigned char* p, int n, const QString& text, int codePage);

// The bytes a field of this type and declared size takes in a record, or 0 when the declared
// size is not valid for the type.
int storedSize(FieldType type, int declaredSize);
bool isNumericKeyType(FieldType type);

// A checked .DB header with what the record walk needs beyond the public Header.
struct Layout {
    Header header;
    int blockSize = 0;
    int fileBlocks = 0;
    int firstBlock = 0;
    std::vector<int> offsets; // of each field in a record
};
Layout parseLayout(QByteArrayView bytes, const QString& fileName);

// One data block along the chain: its number, its byte offset in the file, its record count.
struct BlockRef {
    int number = 0;
    qsizetype offset = 0;
    int count = 0;
};
// Walks the block chain from the first block, checking every link, each block's record count
// and the total against the header. Throws FormatError.
std::vector<BlockRef> walkChain(QByteArrayView bytes, const Layout& layout, const QString& fileName);

} // namespace paradox::format
