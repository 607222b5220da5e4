// Port names and speeds as the connection file gives them: only COM1 to COM255, only the
// listed speeds.
#include "rexon/SerialLine.h"

#include <gtest/gtest.h>

namespace {

TEST(PortText, OnlyComOneToTwoFiftyFiveNamesAPort)
{
    EXPECT_EQ(rexon::comPortNumber(QStringLiteral("COM1")), 1);
    EXPECT_EQ(rexon::comPortNumber(QStringLiteral("COM255")), 255);
    for (const char* bad :
         {"COM0", "COM256", "COM01", "COM", "com1", "COM1:", " COM1", "COM-1", "COM1/x", "COM१"})
        EXPECT_FALSE(rexon::comPortNumber(QString::fromUtf8(bad))) << bad;
    // Every speed of the settings dialog's list, and those between the standard ones.
    for (uint32_t speed : {9600u, 19200u, 28800u, 14400u, 115200u})
        EXPECT_EQ(rexon::lineSpeed(QString::number(speed)), speed);
    for (const char* bad : {"", "0", "09600", "9601", "28000", "96 00", "4294967296"})
        EXPECT_FALSE(rexon::lineSpeed(QString::fromLatin1(bad))) << bad;
}

} // namespace
