#include "common/OsConsole.h"

#include <unistd.h>

namespace common {

void useUtf8Console() {}

bool stderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

} // namespace common
