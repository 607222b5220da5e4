#pragma once
// The serial line of the transfer library: raw 8N1, no flow control, any speed the device
// takes (Linux: termios2 with BOTHER, so 28800 and other speeds without a B constant work;
// Windows: the communications API). One body per system, chosen by the build:
// SerialLinePosix.cpp, SerialLineWin32.cpp.
//
// Plain system calls rather than QSerialPort: the library is called from a worker thread of a
// Qt program and from programs without an event loop, and it needs exact read deadlines;
// poll() gives both without an event loop or thread affinity, and the library needs no
// further Qt module beside it.
#include "protocol/Bytes.h"
#include "rexon/Line.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>

namespace rexon {

// The highest COMn a connection file can name (the Windows device manager's range).
inline constexpr int kLastComPort = 255;
// "COM" and a number from 1 to kLastComPort; nullopt for anything else.
std::optional<int> comPortNumber(const QString& port);
// POSIX: a file or link named like the port in the working directory, else /dev/ttyS{n-1}.
// Windows: the device \\.\COMn.
QString devicePathFor(int comNumber);
// Speeds the line can be set to; nullopt for anything else.
std::optional<uint32_t> lineSpeed(const QString& speed);
// An existing character device (a serial port, a pseudo-terminal), links followed.
bool isCharacterDevice(const QString& path);
// The user's own terminal or the system's console (the controlling terminal, the terminal of
// this program's input or output, /dev/tty, /dev/console, a virtual console): never a register's
// line, whatever a port is named, since frames sent there land on the user's screen and leave
// it in raw mode. Links followed; false on Windows, where a COM port is never a console.
bool isOwnTerminal(const QString& path);
// A terminal device (what the serial layer configures), or one this user may not open (then
// the upload names the missing right); false for /dev/null and the like. True on Windows.
bool isTerminalDevice(const QString& path);

// Why a device could not be opened or set up; err is the system's error number (0 if none).
class SerialOpenError : public std::runtime_error {
public:
    enum Step { Open, NotSerial, Busy, Setup, Speed };
    SerialOpenError(Step step, int err, const std::string& what)
        : std::runtime_error(what), step(step), err(err)
    {}
    Step step;
    int err;
};

class SerialLine : public Line {
public:
    // Throws SerialOpenError when the device cannot be opened or set up, or does not take
    // the speed (within 2 %).
    SerialLine(const QString& device, uint32_t baud);
    ~SerialLine() override;
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    // Writes everything, waiting while the output buffer is full. False when the line fails.
    bool write(const protocol::Bytes& bytes) override;
    // Waits up to timeoutMs for bytes and returns what came (empty on timeout).
    // Throws std::runtime_error when the line fails.
    protocol::Bytes read(int timeoutMs) override;

    // The speed the device reports after setting it up.
    uint32_t actualBaud() const { return actualBaud_; }

private:
    // A descriptor, or on Windows a HANDLE (whose value fits in 32 bits by the system's rule
    // for 32/64-bit interoperability).
    int fd_ = -1;
    uint32_t actualBaud_ = 0;
};

} // namespace rexon
