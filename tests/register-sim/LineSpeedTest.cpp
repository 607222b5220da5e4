// The speed on the simulator's pseudo-terminal: every speed of the settings list and ones
// without a constant read back exactly, standard ones by their own code as drivers report them.
#include "register-sim/LineSpeed.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A pseudo-terminal's two ends, closed at the end.
struct Pty {
    Pty()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0)
            slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    }
    ~Pty()
    {
        if (slave >= 0)
            ::close(slave);
        if (master >= 0)
            ::close(master);
    }
    int master = -1, slave = -1;
};

} // namespace

TEST(LineSpeed, EverySpeedReadsBackAndStandardOnesByTheirOwnCode)
{
    Pty pty;
    ASSERT_GE(pty.slave, 0);
    const struct {
        uint32_t baud;
        speed_t code; // 0: none of its own
    } speeds[] = {{1200, B1200}, {2400, B2400},     {4800, B4800}, {9600, B9600},
                  {14400, 0},    {19200, B19200},   {28800, 0},    {38400, B38400},
                  {57600, B57600}, {115200, B115200}, {250000, 0}};
    for (const auto& s : speeds) {
        SCOPED_TRACE(s.baud);
        ASSERT_TRUE(registersim::setLineSpeed(pty.slave, s.baud));
        EXPECT_EQ(registersim::lineSpeedOf(pty.slave), s.baud);
        // What a program reading the speed the ordinary way (Wine's serial port) sees.
        termios t{};
        ASSERT_EQ(::tcgetattr(pty.slave, &t), 0);
        if (s.code != 0) {
            EXPECT_EQ(::cfgetospeed(&t), s.code);
            EXPECT_EQ(::cfgetispeed(&t), s.code);
        }
    }
}

TEST(LineSpeed, WhatIsNoTerminalHasNoSpeed)
{
    EXPECT_EQ(registersim::lineSpeedOf(-1), 0u);
    EXPECT_FALSE(registersim::setLineSpeed(-1, 9600));
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    EXPECT_EQ(registersim::lineSpeedOf(fds[0]), 0u);
    EXPECT_FALSE(registersim::setLineSpeed(fds[1], 9600));
    ::close(fds[0]);
    ::close(fds[1]);
}
