// Price rules: the integer rounding to steps and endings, and a percent change worked out as an
// exact fraction of the old price.
#include "bulk/PriceRule.h"
#include "bulk/BulkChange.h"
#include "bulk/ChangeArgs.h"

#include <gtest/gtest.h>

using namespace bulk;

namespace {

// Builds an amount in millionths of a forint: ft(134, 500'000) is 134.5 forints. Keeping it in
// integers lets a case sit exactly on a half or one millionth below it.
std::int64_t ft(std::int64_t forints, std::int64_t millionths = 0)
{
    return forints * kMicro + millionths;
}

// roundExact takes millionths and gives whole forints. For a step of 5, 132.5 lies midway between
// 130 and 135 and goes up, while 132.499999 goes down to 130.
TEST(BulkRounding, StepsAndEndingsHalvesUp)
{
    // For endings the candidates are one period apart: 1049 is 50 away from both 999 and 1099, so
    // End99 gives 1099. A step may round down to 0, as 2 does with To5, but an ending never goes
    // below its first price, so 50 becomes 99.
    struct Case {
        std::int64_t micro;
        Rounding r;
        std::int64_t expected;
    } cases[] = {
        {ft(134, 500'000), Rounding::To1, 135},
        {ft(134, 499'999), Rounding::To1, 134},
        {ft(132, 500'000), Rounding::To5, 135},
        {ft(132, 499'999), Rounding::To5, 130},
        {ft(137, 500'000), Rounding::To5, 140},
        {ft(1005), Rounding::To10, 1010},
        {ft(1004, 999'999), Rounding::To10, 1000},
        {ft(1025), Rounding::To50, 1050},
        {ft(1024), Rounding::To50, 1000},
        {ft(1050), Rounding::To100, 1100},
        {ft(1049), Rounding::To100, 1000},
        {ft(2), Rounding::To5, 0},
        // Endings: the nearest price with them, a tie going up; none below the first one.
        {ft(995), Rounding::End9, 999},
        {ft(1003), Rounding::End9, 999},
        {ft(1004), Rounding::End9, 1009},
        {ft(1005), Rounding::End9, 1009},
        {ft(3), Rounding::End9, 9},
        {ft(0, 500'000), Rounding::End9, 9},
        {ft(995), Rounding::End90, 990},
        {ft(1039), Rounding::End90, 990},
        {ft(1040), Rounding::End90, 1090},
        {ft(995), Rounding::End99, 999},
        {ft(1048), Rounding::End99, 999},
        {ft(1049), Rounding::End99, 1099},
        {ft(1249), Rounding::End99, 1299},
        {ft(50), Rounding::End99, 99},
        // The register's upper limit and just above it.
        {ft(9'999'999, 499'999), Rounding::To1, 9'999'999},
        {ft(9'999'999, 500'000), Rounding::To1, 10'000'000},
        {ft(10'000'004), Rounding::End9, 10'000'009},
        {ft(9'999'995), Rounding::End99, 9'999'999},
    };
    for (const Case& c : cases)
        EXPECT_EQ(roundExact(c.micro, c.r), c.expected) << c.micro << " rounding " << int(c.r);
}

TEST(BulkRounding, PercentIsAnExactFraction)
{
    // changeBp is the change from the old price to the rounded new one, in hundredths of a
    // percent, and not the percent asked for. 1999 with +8.5% rounded to 5 becomes 2170, and 171 /
    // 1999 is 8.55%, so 855 is expected.
    struct Case {
        std::int64_t price;
        const char* rule;
        Rounding r;
        std::int64_t expected;
        std::int64_t changeBp;
    } cases[] = {
        {1999, "+8,5%", Rounding::To1, 2169, 850}, // 2168,915
        {1999, "+8.5%", Rounding::To5, 2170, 855},    {1999, "-8,5%", Rounding::To1, 1829, -850}, // 1829,085
        {50, "+15%", Rounding::To1, 58, 1600}, // exactly 57,5 (50 * 1.15 is 57.4999... in binary)
        {45, "+10%", Rounding::To1, 50, 1111}, // exactly 49,5
        {1999, "+10%", Rounding::End9, 2199, 1001},   {1200, "+8%", Rounding::End90, 1290, 750},
        {1000, "+0,01%", Rounding::To1, 1000, 0},     {1000, "-20", Rounding::To1, 980, -200},
        {1000, "=1299", Rounding::To100, 1299, 2990}, // a price set is not rounded
    };
    for (const Case& c : cases) {
        const auto parsed = parsePriceRule(QString::fromUtf8(c.rule));
        ASSERT_EQ(parsed.index(), 0u) << c.rule;
        // The rule's text carries no rounding, so it is set on the parsed rule before the plan is
        // made.
        PriceRule rule = std::get<PriceRule>(parsed);
        rule.rounding = c.r;
        Product p{qint32(1),        QStringLiteral("x"), qint32(1), qint32(1),
                  std::monostate{}, double(c.price),     qint32(0)};
        Rules rules;
        rules.price = rule;
        const Plan plan = makePlan({p}, Selection{}, rules);
        // A product whose price comes out the same gets no entry in the plan: 1000 with +0,01% is
        // 1000.1, which rounds back to 1000. The changeBp of such a row is not looked at.
        if (c.expected == c.price) {
            EXPECT_TRUE(plan.changes.empty()) << c.rule;
            continue;
        }
        ASSERT_EQ(plan.changes.size(), 1u) << c.rule;
        EXPECT_EQ(plan.changes[0].after[ColPrice], paradox::Value(double(c.expected))) << c.rule;
        // No row expects -1, so a missing percentage fails the comparison instead of passing
        // unnoticed.
        EXPECT_EQ(plan.changes[0].priceChangeBasisPoints.value_or(-1), c.changeBp) << c.rule;
    }
}

} // namespace
