#pragma once
// The console of a command-line program.
#include <string_view>

namespace common {

// Standard output and error carry UTF-8 byte for byte, line ends as written ("\n"): on Windows
// the streams are switched to binary, so a pipe or a file gets the same bytes as on Linux.
void useUtf8Console();
// Writes UTF-8 text to standard output or error. A pipe or a file gets the bytes as they are;
// a Windows console gets the text as characters (its code page cannot be trusted with UTF-8
// bytes split over several writes), so accents show whatever the console's code page.
void writeOut(std::string_view utf8);
void writeErr(std::string_view utf8);
// Whether standard error goes to a terminal (a progress line is drawn only there).
bool stderrIsTerminal();

} // namespace common
