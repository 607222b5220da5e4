#pragma once
// The console of a command-line program.

namespace common {

// Standard output and error carry UTF-8 byte for byte, line ends as written ("\n"): on Windows
// the console is switched to UTF-8 and the streams to binary, so the output is the same as on
// Linux and accents show.
void useUtf8Console();
// Whether standard error goes to a terminal (a progress line is drawn only there).
bool stderrIsTerminal();

} // namespace common
