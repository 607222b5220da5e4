#pragma once
// Whole numbers as decimal digits into bytes, for the files written in bulk (the article file,
// the transfer log, the simulator's memory), where a formatted string per number costs more
// than the line it goes into.
#include <QByteArray>

#include <cstdint>

namespace common {

// The digits of value, a minus sign first when negative, from p on; returns the end.
// p must have room for 20 characters.
char* putDecimal(char* p, std::int64_t value);

// The digits of value appended to out, zeros in front up to width ("00042" for 42 and 5).
void appendDecimal(QByteArray& out, std::uint64_t value, int width = 0);

} // namespace common
