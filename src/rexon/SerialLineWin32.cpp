// The serial line on Windows: the communications API, with COMMTIMEOUTS for the read deadline.
#include "rexon/SerialLine.h"

#include <QDir>

#include <algorithm>
#include <stdexcept>
#include <string>

#include <windows.h>

namespace rexon {

QString devicePathFor(int comNumber)
{
    // Ports above COM9 are reachable only through the device namespace; the lower ones too.
    return QStringLiteral("\\\\.\\COM%1").arg(comNumber);
}

bool isOwnTerminal(const QString&)
{
    return false;
}

bool isTerminalDevice(const QString&)
{
    return true;
}

bool isCharacterDevice(const QString& path)
{
    // A COM device the system knows (\\.\COMn or COMn).
    QString name = QDir::toNativeSeparators(path);
    if (name.startsWith(QLatin1String("\\\\.\\")))
        name = name.mid(4);
    wchar_t target[512];
    return QueryDosDeviceW(reinterpret_cast<const wchar_t*>(name.utf16()), target, 512) != 0;
}

namespace {

// The handle is kept in an int: the system guarantees that handle values fit in 32 bits.
HANDLE h(int handle)
{
    return reinterpret_cast<HANDLE>(std::intptr_t(handle));
}

std::string reasonOf(DWORD err)
{
    char text[256] = {};
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, err,
                                   0, text, sizeof text, nullptr);
    std::string reason = n ? std::string(text, n) : "error " + std::to_string(err);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' '))
        reason.pop_back();
    return reason;
}

[[noreturn]] void fail(const char* what, DWORD err)
{
    throw std::runtime_error(std::string(what) + ": " + reasonOf(err));
}

[[noreturn]] void failOpen(SerialOpenError::Step step, const char* what, DWORD err)
{
    throw SerialOpenError(step, int(err), std::string(what) + ": " + reasonOf(err));
}

// Waits up to timeoutMs for the first byte, then returns what has come; 0 returns at once.
COMMTIMEOUTS readTimeouts(int timeoutMs)
{
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = MAXDWORD;
    if (timeoutMs > 0) {
        t.ReadTotalTimeoutMultiplier = MAXDWORD;
        t.ReadTotalTimeoutConstant = DWORD(timeoutMs);
    }
    // A line that does not drain fails a write instead of hanging the upload.
    t.WriteTotalTimeoutConstant = 5000;
    return t;
}

} // namespace

SerialLine::SerialLine(const QString& device, uint32_t baud)
{
    const std::wstring path = QDir::toNativeSeparators(device).toStdWString();
    // No sharing: the port is this program's while the transfer runs.
    const HANDLE port =
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        const DWORD err = GetLastError();
        failOpen(err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION ? SerialOpenError::Busy
                                                                              : SerialOpenError::Open,
                 "open", err);
    }
    try {
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        if (!GetCommState(port, &dcb))
            failOpen(SerialOpenError::NotSerial, "GetCommState", GetLastError());
        dcb.BaudRate = baud;
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        dcb.fBinary = TRUE;
        dcb.fParity = FALSE;
        dcb.fOutxCtsFlow = FALSE;
        dcb.fOutxDsrFlow = FALSE;
        dcb.fDtrControl = DTR_CONTROL_ENABLE;
        dcb.fDsrSensitivity = FALSE;
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
        dcb.fNull = FALSE;
        dcb.fRtsControl = RTS_CONTROL_ENABLE;
        dcb.fAbortOnError = FALSE;
        if (!SetCommState(port, &dcb))
            failOpen(SerialOpenError::Speed, "SetCommState", GetLastError());
        DCB now{};
        now.DCBlength = sizeof now;
        if (!GetCommState(port, &now))
            failOpen(SerialOpenError::Setup, "GetCommState", GetLastError());
        actualBaud_ = now.BaudRate;
        // The device must take the speed within 2 %.
        if (actualBaud_ * 50 < baud * 49 || actualBaud_ * 50 > baud * 51)
            throw SerialOpenError(SerialOpenError::Speed, 0, "the port does not take the speed");
        COMMTIMEOUTS t = readTimeouts(0);
        if (!SetCommTimeouts(port, &t))
            failOpen(SerialOpenError::Setup, "SetCommTimeouts", GetLastError());
        PurgeComm(port, PURGE_RXCLEAR | PURGE_TXCLEAR);
    } catch (...) {
        CloseHandle(port);
        throw;
    }
    fd_ = int(reinterpret_cast<std::intptr_t>(port));
}

SerialLine::~SerialLine()
{
    if (fd_ != -1) {
        // Never wait for a line that does not drain (a cable pulled).
        PurgeComm(h(fd_), PURGE_TXABORT | PURGE_TXCLEAR);
        CloseHandle(h(fd_));
    }
}

bool SerialLine::write(const protocol::Bytes& bytes)
{
    COMMTIMEOUTS t = readTimeouts(0);
    if (!SetCommTimeouts(h(fd_), &t))
        return false;
    size_t done = 0;
    int stalls = 0;
    while (done < bytes.size()) {
        DWORD put = 0;
        if (!WriteFile(h(fd_), bytes.data() + done, DWORD(bytes.size() - done), &put, nullptr))
            return false;
        done += put;
        // Nothing went out within the write timeout, again and again: a line nobody drains.
        if (put == 0 && ++stalls > 2)
            return false;
        if (put > 0)
            stalls = 0;
    }
    return true;
}

protocol::Bytes SerialLine::read(int timeoutMs)
{
    COMMTIMEOUTS t = readTimeouts(timeoutMs);
    if (!SetCommTimeouts(h(fd_), &t))
        fail("SetCommTimeouts", GetLastError());
    protocol::Bytes out;
    uint8_t buf[4096];
    DWORD got = 0;
    if (!ReadFile(h(fd_), buf, sizeof buf, &got, nullptr))
        fail("read", GetLastError());
    out.insert(out.end(), buf, buf + got);
    // Whatever else is already waiting, without waiting again.
    while (got == sizeof buf) {
        t = readTimeouts(0);
        if (!SetCommTimeouts(h(fd_), &t) || !ReadFile(h(fd_), buf, sizeof buf, &got, nullptr))
            fail("read", GetLastError());
        out.insert(out.end(), buf, buf + got);
    }
    return out;
}

} // namespace rexon
