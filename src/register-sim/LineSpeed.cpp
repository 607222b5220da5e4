#include "register-sim/LineSpeed.h"

#include <sys/ioctl.h>

// The kernel's termios2; glibc's termios cannot express speeds such as 28800.
#include <asm/termbits.h>

namespace registersim {

uint32_t lineSpeedOf(int fd)
{
    termios2 t {};
    if (::ioctl(fd, TCGETS2, &t) != 0)
        return 0;
    return t.c_ospeed;
}

bool setLineSpeed(int fd, uint32_t baud)
{
    termios2 t {};
    if (::ioctl(fd, TCGETS2, &t) != 0)
        return false;
    t.c_cflag &= ~tcflag_t(CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = baud;
    t.c_ospeed = baud;
    return ::ioctl(fd, TCSETS2, &t) == 0 && lineSpeedOf(fd) == baud;
}

} // namespace registersim
