// CRC-32 of the frames and the record stream.
#include "protocol/Checksum.h"

#include <gtest/gtest.h>

using namespace protocol;

TEST(Crc32, KnownValue)
{
    const char text[] = "123456789";
    EXPECT_EQ(crc32(text, 9), 0xCBF43926u);
    // Chaining gives the same as one pass.
    EXPECT_EQ(crc32(text + 4, 5, crc32(text, 4)), 0xCBF43926u);
}

TEST(Crc32, EmptyInputKeepsThePreviousValue)
{
    EXPECT_EQ(crc32(nullptr, 0, 0x1234u), 0x1234u);
}
