#include "common/OsConsole.h"

#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#include <windows.h>

namespace common {

void useUtf8Console()
{
    SetConsoleOutputCP(CP_UTF8);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

bool stderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

} // namespace common
