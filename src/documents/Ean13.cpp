/*
 * Turns the text of a barcode into the dark and light modules that draw it, or into nothing when
 * the text is not a complete, correct code. ean13Modules first asks isValidEan13, which recomputes
 * the last digit through ean13CheckDigit, so the table look-ups further down run only on ASCII
 * digits. The functions share nothing but constant tables.
 */
#include "documents/Ean13.h"

namespace documents {

namespace {

// The left half's odd-parity (L) patterns; G is R reversed, R is L inverted.
constexpr const char* kL[10] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                "0110001", "0101111", "0111011", "0110111", "0001011"};
// Which of the left six digits use G (1) rather than L (0), by the first digit.
constexpr const char* kParity[10] = {"000000", "001011", "001101", "001110", "010011",
                                     "011001", "011100", "010101", "010110", "011010"};

bool allDigits(QStringView s)
{
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

} // namespace

std::optional<int> ean13CheckDigit(QStringView first12)
{
    if (first12.size() != 12 || !allDigits(first12))
        return std::nullopt;
    int sum = 0;
    // Weights alternate 1, 3 from the left: 123456789012 gives 26 + 3 * 22 = 92, so the check
    // digit is 8.
    for (int i = 0; i < 12; ++i)
        sum += (first12[i].unicode() - u'0') * (i % 2 == 0 ? 1 : 3);
    // The outer remainder turns 10 into 0 when the sum is a multiple of ten.
    return (10 - sum % 10) % 10;
}

bool isValidEan13(QStringView code)
{
    if (code.size() != 13)
        return false;
    const auto check = ean13CheckDigit(code.first(12));
    return check && *check == code[12].unicode() - u'0';
}

std::optional<std::array<bool, kEan13Modules>> ean13Modules(QStringView code)
{
    if (!isValidEan13(code))
        return std::nullopt;
    std::array<bool, kEan13Modules> m{};
    int pos = 0;
    auto put = [&](const char* bits, bool invert, bool reverse) {
        for (int i = 0; i < 7; ++i) {
            const bool one = bits[reverse ? 6 - i : i] == '1';
            m[size_t(pos++)] = one != invert;
        }
    };
    auto guard = [&](const char* bits) {
        for (const char* b = bits; *b; ++b)
            m[size_t(pos++)] = *b == '1';
    };
    // The first digit gets no bars of its own; it picks the parity row. A leading 5 picks
    // "011001", so the second, third and sixth left digits use G.
    const int first = code[0].unicode() - u'0';
    guard("101");
    for (int i = 1; i <= 6; ++i) {
        const int d = code[i].unicode() - u'0';
        if (kParity[first][i - 1] == '1')
            put(kL[d], true, true); // G: the R pattern read backwards
        else
            put(kL[d], false, false);
    }
    guard("01010");
    for (int i = 7; i <= 12; ++i)
        put(kL[code[i].unicode() - u'0'], true, false);
    guard("101");
    // 3 + 42 + 5 + 42 + 3 modules: pos ends exactly at kEan13Modules.
    return m;
}

} // namespace documents
