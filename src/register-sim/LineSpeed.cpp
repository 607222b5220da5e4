#include "register-sim/LineSpeed.h"

#include <sys/ioctl.h>

// The kernel's termios2; glibc's termios cannot express speeds such as 28800.
#include <asm/termbits.h>

namespace registersim {

uint32_t lineSpeedOf(int fd)
{
    termios2 t{};
    if (::ioctl(fd, TCGETS2, &t) != 0)
        return 0;
    return t.c_ospeed;
}

namespace {

// A standard speed by its own code, as a serial driver reports it: programs that read the speed
// through cfgetospeed (Wine's serial port among them) know only these codes, not BOTHER.
tcflag_t speedCode(uint32_t baud)
{
    static const struct {
        uint32_t baud;
        tcflag_t code;
    } codes[] = {{1200, B1200},     {2400, B2400},     {4800, B4800},    {9600, B9600},
                 {19200, B19200},   {38400, B38400},   {57600, B57600},  {115200, B115200},
                 {230400, B230400}, {460800, B460800}, {921600, B921600}};
    for (const auto& c : codes)
        if (c.baud == baud)
            return c.code;
    return BOTHER;
}

} // namespace

bool setLineSpeed(int fd, uint32_t baud)
{
    termios2 t{};
    if (::ioctl(fd, TCGETS2, &t) != 0)
        return false;
    const tcflag_t code = speedCode(baud);
    t.c_cflag &= ~tcflag_t(CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= code | (code << IBSHIFT);
    t.c_ispeed = baud;
    t.c_ospeed = baud;
    return ::ioctl(fd, TCSETS2, &t) == 0 && lineSpeedOf(fd) == baud;
}

} // namespace registersim
