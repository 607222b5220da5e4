#pragma once
// Exit codes of rexon-helper, shared by the helper (plain Win32, no Qt) and the program that
// runs it. Any other code means that the library ended the process itself: an unhandled
// exception ends it with the exception's code (e.g. 0xC0000005), an exit() inside the library
// with its own code.
namespace upload {

inline constexpr int kHelperReturned = 0; // __WCArtic returned: RAPORT.TXT tells the outcome
inline constexpr int kHelperUsage = 64; // wrong command line, or a file name over 255 bytes
inline constexpr int kHelperNoLibrary = 65; // LoadLibrary failed (the reason on stderr)
inline constexpr int kHelperNoExport = 66; // the library has no __WCArtic

} // namespace upload
