// Port names and speeds as the connection file gives them: the same rules on every system.
#include "rexon/SerialLine.h"

namespace rexon {

namespace {

// The speeds offered: the standard ones and those between them that registers use.
constexpr uint32_t kSpeeds[] = {1200,  2400,  4800,   9600,   14400,  19200, 28800,
                                38400, 57600, 115200, 230400, 460800, 921600};

bool allDigits(const QString& text)
{
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

} // namespace

std::optional<int> comPortNumber(const QString& port)
{
    if (!port.startsWith(QLatin1String("COM")))
        return std::nullopt;
    const QString digits = port.mid(3);
    if (digits.isEmpty() || digits.size() > 3 || digits.front() == QLatin1Char('0') || !allDigits(digits))
        return std::nullopt;
    const int n = digits.toInt();
    if (n < 1 || n > kLastComPort)
        return std::nullopt;
    return n;
}

std::optional<uint32_t> lineSpeed(const QString& speed)
{
    if (speed.isEmpty() || speed.size() > 7 || speed.front() == QLatin1Char('0') || !allDigits(speed))
        return std::nullopt;
    const uint32_t v = speed.toUInt();
    for (uint32_t s : kSpeeds)
        if (s == v)
            return v;
    return std::nullopt;
}

} // namespace rexon
