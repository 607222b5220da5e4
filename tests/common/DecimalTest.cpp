/*
 * Checks the two integer-to-text helpers: one writes into a caller's buffer, the other appends to
 * a byte array and can pad with zeros. Signed values go through the first, and those not negative
 * through both.
 */
#include "common/Decimal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

// Against the standard library's spelling, across every digit-count boundary and both ends.
TEST(Decimal, SpellsWholeNumbersAsTheStandardLibraryDoes)
{
    for (const std::int64_t v :
         {std::int64_t(0), std::int64_t(7), std::int64_t(10), std::int64_t(99), std::int64_t(100),
          std::int64_t(9999), std::int64_t(10000), std::int64_t(123456789), std::int64_t(-1),
          std::int64_t(-100), std::numeric_limits<std::int64_t>::max(),
          std::numeric_limits<std::int64_t>::min()}) {
        // The longest value, the smallest 64-bit integer, takes 20 characters with its sign.
        char buf[24];
        EXPECT_EQ(std::string(buf, common::putDecimal(buf, v)), std::to_string(v)) << v;
        // appendDecimal takes an unsigned value, so a negative one would wrap to a huge number.
        // The leading x shows that existing contents are kept.
        if (v >= 0) {
            QByteArray out = "x";
            common::appendDecimal(out, std::uint64_t(v));
            EXPECT_EQ(out.toStdString(), "x" + std::to_string(v)) << v;
        }
    }
}

TEST(Decimal, PadsWithZerosToTheWidthOnly)
{
    // The width is a minimum: 42 becomes 00042, but 123456 keeps all six digits.
    const struct {
        std::uint64_t value;
        int width;
        const char* text;
    } cases[] = {{42, 5, "00042"},    {0, 5, "00000"},       {8179, 5, "08179"},
                 {65535, 5, "65535"}, {123456, 5, "123456"}, {7, 0, "7"}};
    for (const auto& c : cases) {
        QByteArray out;
        common::appendDecimal(out, c.value, c.width);
        EXPECT_EQ(out, QByteArray(c.text)) << c.value;
    }
}
