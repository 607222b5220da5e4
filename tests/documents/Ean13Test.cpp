// EAN-13: check digits, validity and the bar modules of a known code.
#include "documents/Ean13.h"

#include <gtest/gtest.h>

using namespace documents;

namespace {

TEST(Ean13, CheckDigitsAndValidity)
{
    const struct {
        const char* code;
        bool valid;
    } cases[] = {
        {"5901234123457", true},  {"4006381333931", true},
        {"5990000000016", true},  {"5990000000017", false},
        {"0000000000000", true},  {"5901234123458", false},
        {"590123412345", false},  {"59012341234570", false},
        {"590123412345a", false}, {"", false},
        {"5901234 23457", false},
    };
    // For 5901234123457 the first twelve digits, weighted 1 and 3 in turn, add up to 83, and 7
    // completes 90; 8 in its place is refused.
    for (const auto& c : cases)
        EXPECT_EQ(isValidEan13(QString::fromLatin1(c.code)), c.valid) << c.code;
    EXPECT_EQ(ean13CheckDigit(u"400638133393"), 1);
    // Eleven digits give no check digit instead of one for a padded code.
    EXPECT_EQ(ean13CheckDigit(u"40063813339"), std::nullopt);
    EXPECT_FALSE(ean13Modules(u"5901234123458").has_value());
}

TEST(Ean13, ModulesOfAKnownCode)
{
    // 5 901234 123457: guards, L/G pattern of the leading 5 (LGGLLG), then R codes.
    const auto m = ean13Modules(u"5901234123457");
    // ASSERT and not EXPECT, since the loop below dereferences m.
    ASSERT_TRUE(m.has_value());
    QString bits;
    for (bool b : *m)
        bits += b ? u'1' : u'0';
    // The right half uses R patterns, the complements of L: 1 is 0011001 in L and 1100110 here.
    // The lengths add up to 95: 3 + 42 + 5 + 42 + 3.
    EXPECT_EQ(bits,
              QStringLiteral("101"
                             "0001011"
                             "0100111"
                             "0110011"
                             "0010011"
                             "0111101"
                             "0011101"
                             "01010"
                             "1100110"
                             "1101100"
                             "1000010"
                             "1011100"
                             "1001110"
                             "1000100"
                             "101"));
}

} // namespace
