/*
 * Does the arithmetic and the wording of price changes with stateless functions that depend on
 * each other's units. hundredthsOf brings a stored price into integers, exactResult applies the
 * rule to it, and roundExact turns that result into a price. roundExact returns whole forints,
 * while changeBasisPoints and forintText take hundredths, so its result needs a factor of 100
 * before it goes to them.
 */
#include "bulk/PriceRule.h"

#include <cmath>

namespace bulk {

namespace {

struct RoundingName {
    Rounding rounding;
    const char* arg;
    const char* text;
};

// Both look-ups below walk this table, so a Rounding without a row cannot be chosen by text and
// shows as an empty string.
constexpr RoundingName kRoundings[] = {
    {Rounding::To1, "1", "1 Ft"},      {Rounding::To5, "5", "5 Ft"},       {Rounding::To10, "10", "10 Ft"},
    {Rounding::To50, "50", "50 Ft"},   {Rounding::To100, "100", "100 Ft"}, {Rounding::End9, "9", "…9 Ft"},
    {Rounding::End90, "90", "…90 Ft"}, {Rounding::End99, "99", "…99 Ft"},
};

// Floor division for a positive divisor.
std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    // C++ division drops towards zero: -7 / 5 is -1, and the correction makes it -2. toStep needs
    // this for amounts below zero.
    std::int64_t q = a / b;
    if ((a % b != 0) && (a < 0))
        --q;
    return q;
}

QString grouped(std::int64_t n)
{
    QString digits = QString::number(n);
    // Works from the right so that earlier insertions do not shift the later positions: "1234567",
    // "1234 567", "1 234 567". Callers pass magnitudes, as a minus sign would count as a digit.
    for (int i = int(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(i, u' ');
    return digits;
}

} // namespace

std::optional<Rounding> roundingFromText(const QString& text)
{
    for (const RoundingName& r : kRoundings) {
        if (text == QLatin1String(r.arg))
            return r.rounding;
    }
    return std::nullopt;
}

QString roundingText(Rounding r)
{
    for (const RoundingName& n : kRoundings) {
        if (n.rounding == r)
            return QString::fromUtf8(n.text);
    }
    return {};
}

// Hundredths times ten-thousandths give millionths, so nothing is divided and nothing lost: 1299
// Ft plus 8,5 % is 129'900 * 10'850 = 1'409'415'000, or 1409,415 Ft. A cut beyond 100 % gives a
// negative result.
std::int64_t exactResult(const PriceRule& rule, std::int64_t p)
{
    switch (rule.op) {
    case PriceOp::None: return p * 10'000;
    case PriceOp::Percent: return p * (10'000 + rule.value);
    case PriceOp::Amount: return (p + rule.value * 100) * 10'000;
    case PriceOp::Set: return rule.value * kMicro;
    }
    return p * 10'000;
}

std::int64_t roundExact(std::int64_t micro, Rounding rounding)
{
    auto toStep = [micro](std::int64_t step) {
        const std::int64_t unit = step * kMicro;
        std::int64_t q = floorDiv(micro, unit);
        // Doubling the remainder avoids halving the unit. For 1409,415 Ft and step 10, q is 140
        // and the remainder 9,415, so the result is 1410. As q is a floor, a tie goes up below
        // zero too: -1405 gives -140 * 10 = -1400.
        if (2 * (micro - q * unit) >= unit)
            ++q;
        return q * step;
    };
    auto toEnding = [micro](std::int64_t ending, std::int64_t modulus) {
        const std::int64_t e = ending * kMicro, m = modulus * kMicro;
        // Zero and negative amounts also return the ending, so their sign can be seen only before
        // this call.
        if (micro <= e)
            return ending; // no price with this ending lies below the first one
        // low is the nearest price with the ending at or below the amount. For 1449 Ft and End99
        // it is 1399; the distance of 50 is a tie, so 1499 wins.
        const std::int64_t low = e + (micro - e) / m * m;
        return (2 * (micro - low) >= m ? low + m : low) / kMicro;
    };
    switch (rounding) {
    case Rounding::To1: return toStep(1);
    case Rounding::To5: return toStep(5);
    case Rounding::To10: return toStep(10);
    case Rounding::To50: return toStep(50);
    case Rounding::To100: return toStep(100);
    case Rounding::End9: return toEnding(9, 10);
    case Rounding::End90: return toEnding(90, 100);
    case Rounding::End99: return toEnding(99, 100);
    }
    return toStep(1);
}

std::optional<std::int64_t> hundredthsOf(double price)
{
    // Far beyond the register's 9 999 999 Ft, and small enough that no rule can overflow.
    if (!std::isfinite(price) || std::fabs(price) > 1e10)
        return std::nullopt;
    // Rounds because a product such as 19.99 * 100.0 can fall just under the whole number, and a
    // plain cast would lose a hundredth.
    return std::llround(price * 100.0);
}

std::optional<std::int64_t> changeBasisPoints(std::int64_t oldH, std::int64_t newH)
{
    if (oldH == 0)
        return std::nullopt;
    const std::int64_t num = (newH - oldH) * 10'000;
    const bool negative = (num < 0) != (oldH < 0);
    const std::int64_t n = num < 0 ? -num : num, d = oldH < 0 ? -oldH : oldH;
    // Works on magnitudes so that rises and falls round alike. From 1999 to 2169 Ft the exact
    // value is about 850,4 and gives 850.
    const std::int64_t q = (2 * n + d) / (2 * d); // half away from zero
    return negative ? -q : q;
}

QString forintText(std::int64_t h)
{
    // The sign is taken off first, since -50 / 100 is 0 and "-0,50 Ft" would lose its minus.
    const bool negative = h < 0;
    const std::int64_t a = negative ? -h : h;
    QString t = grouped(a / 100);
    if (a % 100 != 0)
        t += QStringLiteral(",%1").arg(int(a % 100), 2, 10, QLatin1Char('0'));
    return (negative ? QStringLiteral("-") : QString()) + t + QStringLiteral(" Ft");
}

// Two decimals are always shown, zero-padded, so 805 reads "+8,05 %". Zero counts as a rise:
// "+0,00 %".
QString percentText(std::int64_t bp)
{
    const std::int64_t a = bp < 0 ? -bp : bp;
    return QStringLiteral("%1%2,%3 %")
        .arg(bp < 0 ? QStringLiteral("-") : QStringLiteral("+"), grouped(a / 100))
        .arg(int(a % 100), 2, 10, QLatin1Char('0'));
}

} // namespace bulk
