// What both systems' serial lines share: the port names and speeds the user may choose.
#include "rexon/SerialLine.h"

namespace rexon {

// The name is case-sensitive and may not have a leading zero, so "COM7" gives 7 while "com7",
// "COM07" and "COM0" are refused. At most three digits reach toInt(), and the range check then
// drops 256 to 999.
std::optional<int> comPortNumber(const QString& port)
{
    if (!port.startsWith(QLatin1String("COM")))
        return std::nullopt;
    const QString digits = port.mid(3);
    if (digits.isEmpty() || digits.size() > 3 || digits.front() == QLatin1Char('0'))
        return std::nullopt;
    for (QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    const int n = digits.toInt();
    if (n < 1 || n > 255)
        return std::nullopt;
    return n;
}

// Digits only: a sign, a space or a leading zero is refused, and the limit of seven digits keeps
// toUInt() from overflowing. The number must then match an entry of kLineSpeeds exactly.
std::optional<uint32_t> lineSpeed(const QString& speed)
{
    if (speed.isEmpty() || speed.size() > 7 || speed.front() == QLatin1Char('0'))
        return std::nullopt;
    for (QChar c : speed)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    const uint32_t v = speed.toUInt();
    for (const uint32_t b : kLineSpeeds)
        if (b == v)
            return v;
    return std::nullopt;
}

} // namespace rexon
