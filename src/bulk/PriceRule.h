#pragma once
// A price change worked out in integers: a stored price in hundredths of a forint, a percent as
// basis points (8,5 % is 850), the exact result as a multiple of a millionth of a forint, then
// rounded to the chosen step or ending, halves up. No floating point after the stored price is
// read, so every system gives the same prices.
#include <QString>

#include <cstdint>
#include <optional>

namespace bulk {

enum class Rounding { To1, To5, To10, To50, To100, End9, End90, End99 };

// "1", "5", "10", "50", "100", "9", "90", "99" as the command line and the dialog name them.
std::optional<Rounding> roundingFromText(const QString& text);
QString roundingText(Rounding r); // "1 Ft", "…9", ...

enum class PriceOp { None, Percent, Amount, Set };

struct PriceRule {
    PriceOp op = PriceOp::None;
    std::int64_t value = 0; // basis points (Percent), forints (Amount, Set)
    Rounding rounding = Rounding::To1;
};

// The exact result of a rule, in millionths of a forint.
inline constexpr std::int64_t kMicro = 1'000'000;

// The rule applied to a price given in hundredths of a forint: the exact result (millionths).
std::int64_t exactResult(const PriceRule& rule, std::int64_t priceHundredths);

// An exact positive amount (millionths) rounded to whole forints by the rule's rounding: the
// nearest multiple of the step, or the nearest price with that ending (9, 19, 29 ... for End9;
// 90, 190 ... for End90; 99, 199 ... for End99), a tie going to the higher one.
std::int64_t roundExact(std::int64_t micro, Rounding rounding);

// The stored price as hundredths; nullopt for a price no rule can start from (not finite, or
// beyond any price a table could sensibly hold).
std::optional<std::int64_t> hundredthsOf(double price);

// The change from old to new in basis points of the old price, rounded half away from zero;
// nullopt when the old price is 0.
std::optional<std::int64_t> changeBasisPoints(std::int64_t oldHundredths, std::int64_t newHundredths);

// Texts in the Hungarian form, independent of the system's locale: "1 299 Ft", "12,50 Ft",
// "+8,50 %".
QString forintText(std::int64_t hundredths);
QString percentText(std::int64_t basisPoints);

} // namespace bulk
