#pragma once
// The serial line of the transfer library: 8N1, no flow control. The system's own calls (raw
// termios and poll on POSIX, the Win32 communications API on Windows; one body per system,
// chosen by the build) rather than QSerialPort: the library is called from a worker thread of a
// Qt program and from programs without a QCoreApplication, and it needs exact read deadlines.
#include "protocol/Bytes.h"
#include "rexon/Line.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace rexon {

// "COM" and a number from 1 to 255; nullopt for anything else.
std::optional<int> comPortNumber(const QString& port);
// POSIX: a file or link named like the port in the working directory, else /dev/ttyS{n-1}.
// Windows: the device \\.\COMn.
QString devicePathFor(int comNumber);
// Speeds the line can be set to; nullopt for anything else.
inline constexpr uint32_t kLineSpeeds[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600,
                                           115200, 230400, 460800, 921600};
std::optional<uint32_t> lineSpeed(const QString& speed);

class SerialLine : public Line {
public:
    // Throws std::runtime_error with the system's reason when the device cannot be opened
    // or set up.
    SerialLine(const QString& device, uint32_t baud);
    ~SerialLine() override;
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    // Writes everything, waiting while the output buffer is full. False when the line fails.
    bool write(const protocol::Bytes& bytes) override;
    // Waits up to timeoutMs for bytes and returns what came (empty on timeout).
    // Throws std::runtime_error when the line fails.
    protocol::Bytes read(int timeoutMs) override;

private:
    std::intptr_t handle_ = -1;  // a descriptor or a HANDLE
};

} // namespace rexon
