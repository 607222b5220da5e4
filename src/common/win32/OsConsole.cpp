#include "common/OsConsole.h"

#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#include <cstdio>

#include <string>

#include <windows.h>

namespace common {

namespace {

void write(FILE* stream, DWORD which, std::string_view utf8)
{
    HANDLE h = GetStdHandle(which);
    DWORD mode = 0;
    if (h == INVALID_HANDLE_VALUE || h == nullptr || !GetConsoleMode(h, &mode)) {
        std::fwrite(utf8.data(), 1, utf8.size(), stream); // a pipe or a file: the bytes
        return;
    }
    std::fflush(stream); // whatever went through the C stream comes first
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    if (n <= 0)
        return;
    std::wstring wide(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), n);
    const wchar_t* p = wide.data();
    DWORD left = DWORD(wide.size());
    while (left > 0) {
        DWORD written = 0;
        if (!WriteConsoleW(h, p, left, &written, nullptr) || written == 0)
            return;
        p += written;
        left -= written;
    }
}

} // namespace

void useUtf8Console()
{
    // The console's code page is left alone (it outlives the program): text reaching a console
    // goes through WriteConsoleW.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

void writeOut(std::string_view utf8)
{
    write(stdout, STD_OUTPUT_HANDLE, utf8);
}
void writeErr(std::string_view utf8)
{
    write(stderr, STD_ERROR_HANDLE, utf8);
}

bool stderrIsTerminal()
{
    return _isatty(_fileno(stderr)) != 0;
}

} // namespace common
