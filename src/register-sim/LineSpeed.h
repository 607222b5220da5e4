#pragma once
// The speed set on the simulator's pseudo-terminal (by whoever opened it last), in baud;
// 0 when it cannot be read. Linux termios2, so speeds without a B constant read right too.
#include <cstdint>

namespace registersim {

uint32_t lineSpeedOf(int fd);
// Sets the speed (both directions); false when the terminal refuses it.
bool setLineSpeed(int fd, uint32_t baud);

} // namespace registersim
