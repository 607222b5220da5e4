#pragma once
// How the transfer library is called: in this process, or, when it is built for another
// machine than the program (the register maker's 32-bit Rexon.dll beside the 64-bit program),
// through rexon-helper, a small program of the library's machine that calls __WCArtic and
// exits with a code that carries the outcome (HelperExit.h). No window and no process here.
#include <QString>

#include <cstdint>

class QIODevice;

namespace upload {

enum class Machine { Unknown, I386, X64, Arm64, Other };

// The machine of a Windows PE file (EXE, DLL) from its header: the 32-bit offset at 0x3C points
// to "PE\0\0", the 16-bit machine value follows. Unknown for anything that is not a PE file (an
// ELF library, a short or damaged file). Reads from the device's start.
Machine peMachine(QIODevice& file);
Machine peMachineOfFile(const QString& path);
// The machine this program is built for.
Machine programMachine();

enum class CallWay { InProcess, Helper };
// Only a 32-bit x86 library beside a program of another machine needs the helper; everything
// else is loaded in process, where the loader reports what does not fit.
CallWay chooseCallWay(Machine library, Machine program);

// How a helper run ended.
struct HelperEnd {
    bool started = false;
    QString startError; // why it did not start
    bool crashed = false; // the system's word: ended by an exception, not by an exit
    uint32_t exitCode = 0;
    QString errorOutput; // what the helper wrote to stderr
};

// Empty when __WCArtic returned (the report tells the outcome); otherwise the Hungarian text
// shown instead of the report's verdict: a helper that did not start, a library that could not
// be loaded or crashed never counts as a success.
QString helperFailure(const HelperEnd& end, const QString& library, const QString& helper);

} // namespace upload
