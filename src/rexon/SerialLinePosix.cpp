// The serial line on POSIX: raw termios, poll() for the read deadline.
#include "rexon/SerialLine.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace rexon {

QString devicePathFor(int comNumber)
{
    const QString local = QStringLiteral("COM%1").arg(comNumber);
    // A dangling link counts too: the user pointed the port somewhere, and opening it then
    // reports that the device is missing instead of silently using another one.
    const QFileInfo info(local);
    if (info.exists() || info.isSymLink())
        return QStringLiteral("./") + local;
    return QStringLiteral("/dev/ttyS%1").arg(comNumber - 1);
}

namespace {

struct Speed {
    uint32_t baud;
    speed_t code;
};
constexpr Speed kSpeeds[] = {
    {1200, B1200}, {2400, B2400}, {4800, B4800}, {9600, B9600}, {19200, B19200},
    {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400},
    {460800, B460800}, {921600, B921600},
};

speed_t speedCode(uint32_t baud)
{
    for (const auto& s : kSpeeds)
        if (s.baud == baud)
            return s.code;
    throw std::invalid_argument("unsupported line speed");
}

[[noreturn]] void fail(const char* what, int err)
{
    throw std::runtime_error(std::string(what) + ": " + std::strerror(err));
}

} // namespace

SerialLine::SerialLine(const QString& device, uint32_t baud)
{
    const speed_t code = speedCode(baud);
    const QByteArray path = QFile::encodeName(device);
    int fd;
    do {
        fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        fail("open", errno);
    try {
        if (!::isatty(fd))
            throw std::runtime_error("not a serial device");
        if (::ioctl(fd, TIOCEXCL) != 0)
            fail("TIOCEXCL", errno);
        termios t {};
        if (::tcgetattr(fd, &t) != 0)
            fail("tcgetattr", errno);
        ::cfmakeraw(&t);
        t.c_cflag &= ~tcflag_t(CSIZE | PARENB | CSTOPB | CRTSCTS);
        t.c_cflag |= CS8 | CLOCAL | CREAD;
        t.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        if (::cfsetispeed(&t, code) != 0 || ::cfsetospeed(&t, code) != 0)
            fail("cfsetspeed", errno);
        if (::tcsetattr(fd, TCSANOW, &t) != 0)
            fail("tcsetattr", errno);
        ::tcflush(fd, TCIOFLUSH);
    } catch (...) {
        ::close(fd);
        throw;
    }
    handle_ = fd;
}

SerialLine::~SerialLine()
{
    if (const int fd = int(handle_); fd >= 0) {
        // Never wait for a line that does not drain (a pty nobody reads, a cable pulled).
        ::tcflush(fd, TCOFLUSH);
        ::close(fd);
    }
}

bool SerialLine::write(const protocol::Bytes& bytes)
{
    const int fd = int(handle_);
    size_t done = 0;
    int stalls = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += size_t(n);
            stalls = 0;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        // Output buffer full: wait for room, but not forever (a line nobody drains).
        pollfd p {fd, POLLOUT, 0};
        const int r = ::poll(&p, 1, 100);
        if (r == 0 && ++stalls > 50)
            return false;
        if (r < 0 && errno != EINTR)
            return false;
        if (r > 0 && (p.revents & (POLLERR | POLLNVAL)))
            return false;
    }
    return true;
}

protocol::Bytes SerialLine::read(int timeoutMs)
{
    const int fd = int(handle_);
    protocol::Bytes out;
    pollfd p {fd, POLLIN, 0};
    int r;
    do {
        r = ::poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs);
    } while (r < 0 && errno == EINTR);
    if (r < 0)
        fail("poll", errno);
    if (r == 0)
        return out;
    if (p.revents & (POLLERR | POLLNVAL))
        throw std::runtime_error("serial line failed");
    uint8_t buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            out.insert(out.end(), buf, buf + n);
            if (size_t(n) < sizeof buf)
                break;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (n == 0 && out.empty() && (p.revents & POLLHUP)) {
            // Hung up with nothing to read: avoid spinning; the caller's deadline decides.
            ::usleep(useconds_t(std::min(timeoutMs, 50)) * 1000);
        }
        if (n < 0)
            fail("read", errno);
        break;
    }
    return out;
}

} // namespace rexon
