#pragma once
// The limits of one PLU record, written once: the editor's fields, the CSV checks, the article
// line, the protocol and the register simulator all take them from here.

namespace plu {

inline constexpr int kMinNumber = 1;
inline constexpr int kMaxNumber = 8179; // also the most records the register holds

// A name is typed with at most 18 characters (the article line's name column); the table's
// field and the register hold up to 24 bytes, so a longer name written by another program
// still travels unchanged.
inline constexpr int kMaxTypedName = 18;
inline constexpr int kMaxStoredName = 24;

inline constexpr int kMinVat = 1; // A
inline constexpr int kMaxVat = 5; // E
inline constexpr int kMinDepartment = 1;
inline constexpr int kMaxDepartment = 12;
inline constexpr int kMinPrice = 0;
inline constexpr int kMaxPrice = 9999999; // whole forints
inline constexpr int kMaxDecimals = 3; // decimal places of a quantity: 0 to 3
inline constexpr int kBarcodeDigits = 13; // EAN-13; a shorter one is filled with leading zeros

// Decimal digits of a positive limit: the longest text its field takes.
constexpr int digitsOf(int limit)
{
    int n = 1;
    while (limit >= 10) {
        limit /= 10;
        ++n;
    }
    return n;
}

} // namespace plu
