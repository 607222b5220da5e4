#pragma once
// EAN-13 barcodes: the check digit and the 95 modules of the symbol (true = a dark bar module),
// from the left guard to the right guard, without the quiet zones.
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace documents {

inline constexpr int kEan13Modules = 95;
// Quiet zones in modules: 11 on the left (the first digit is printed there), 7 on the right.
inline constexpr int kEan13QuietLeft = 11;
inline constexpr int kEan13QuietRight = 7;

// The check digit of the first 12 digits; nullopt when the text is not 12 digits.
std::optional<int> ean13CheckDigit(QStringView first12);

// True for 13 ASCII digits whose last one is their check digit.
bool isValidEan13(QStringView code);

// The modules of a valid code; nullopt for anything else (nothing is guessed or completed).
std::optional<std::array<bool, kEan13Modules>> ean13Modules(QStringView code);

} // namespace documents
