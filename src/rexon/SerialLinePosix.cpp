#include "rexon/SerialLine.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// The kernel's termios2 (not glibc's termios, whose speeds are limited to the B constants).
#include <asm/termbits.h>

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

[[noreturn]] void fail(const char* what, int err)
{
    throw std::runtime_error(std::string(what) + ": " + std::strerror(err));
}

} // namespace

bool isCharacterDevice(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISCHR(st.st_mode);
}

bool isOwnTerminal(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    const unsigned maj = major(st.st_rdev), min = minor(st.st_rdev);
    // 5,0 /dev/tty, 5,1 /dev/console, 5,2 /dev/ptmx; 4,0-63 the virtual consoles.
    if (maj == 5 || (maj == 4 && min < 64))
        return true;
    auto same = [&](int fd) {
        struct stat t {};
        return fd >= 0 && ::isatty(fd) && ::fstat(fd, &t) == 0 && t.st_rdev == st.st_rdev;
    };
    if (same(STDIN_FILENO) || same(STDOUT_FILENO) || same(STDERR_FILENO))
        return true;
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    const bool controlling = same(tty);
    if (tty >= 0)
        ::close(tty);
    return controlling;
}

bool isTerminalDevice(const QString& path)
{
    int fd;
    do {
        fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return errno == EACCES || errno == EPERM || errno == EBUSY;
    const bool terminal = ::isatty(fd);
    ::close(fd);
    return terminal;
}

SerialLine::SerialLine(const QString& device, uint32_t baud)
{
    using E = SerialOpenError;
    const QByteArray path = QFile::encodeName(device);
    do {
        fd_ = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) {
        const int err = errno;
        throw E(err == EBUSY ? E::Busy : E::Open, err, std::string("open: ") + std::strerror(err));
    }
    try {
        if (!::isatty(fd_))
            throw E(E::NotSerial, ENOTTY, "not a terminal device");
        if (isOwnTerminal(device))
            throw E(E::NotSerial, ENOTTY, "the user's own terminal");
        if (::ioctl(fd_, TIOCEXCL) != 0)
            throw E(E::Setup, errno, std::string("TIOCEXCL: ") + std::strerror(errno));
        // termios2 sets any speed through BOTHER; the driver writes back what it really uses.
        termios2 t{};
        if (::ioctl(fd_, TCGETS2, &t) != 0)
            throw E(E::Setup, errno, std::string("TCGETS2: ") + std::strerror(errno));
        t.c_iflag &=
            ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
        t.c_oflag &= ~tcflag_t(OPOST);
        t.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        t.c_cflag &= ~tcflag_t(CSIZE | PARENB | CSTOPB | CRTSCTS | CBAUD | (CBAUD << IBSHIFT));
        t.c_cflag |= CS8 | CLOCAL | CREAD | BOTHER | (BOTHER << IBSHIFT);
        t.c_ispeed = baud;
        t.c_ospeed = baud;
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        if (::ioctl(fd_, TCSETS2, &t) != 0) {
            const int err = errno;
            throw E(err == EINVAL ? E::Speed : E::Setup, err, std::string("TCSETS2: ") + std::strerror(err));
        }
        termios2 back{};
        if (::ioctl(fd_, TCGETS2, &back) != 0)
            throw E(E::Setup, errno, std::string("TCGETS2: ") + std::strerror(errno));
        actualBaud_ = back.c_ospeed;
        // A UART that cannot divide its clock to the speed comes out off by more than the
        // 2 % a receiver tolerates, or falls back to another speed.
        if (uint64_t(std::llabs(int64_t(back.c_ospeed) - int64_t(baud))) * 50 > baud)
            throw E(E::Speed, 0, "speed not taken: " + std::to_string(back.c_ospeed));
        ::ioctl(fd_, TCFLSH, TCIOFLUSH);
    } catch (...) {
        ::close(fd_);
        fd_ = -1;
        throw;
    }
}

SerialLine::~SerialLine()
{
    if (fd_ >= 0) {
        // Never wait for a line that does not drain (a pty nobody reads, a cable pulled).
        ::ioctl(fd_, TCFLSH, TCOFLUSH);
        // The exclusive mode outlives this descriptor while another one stays open (the
        // simulator keeps its end open): lift it, or the next upload finds the port busy.
        ::ioctl(fd_, TIOCNXCL);
        ::close(fd_);
    }
}

bool SerialLine::write(const protocol::Bytes& bytes)
{
    size_t done = 0;
    int stalls = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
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
        pollfd p{fd_, POLLOUT, 0};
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
    protocol::Bytes out;
    pollfd p{fd_, POLLIN, 0};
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
        const ssize_t n = ::read(fd_, buf, sizeof buf);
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
