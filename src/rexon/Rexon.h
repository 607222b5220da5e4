#pragma once
// The transfer library's exports (libRexon.so). Everything else in the library is hidden.
//
//   int __WCArtic(const char* articleFile, const char* outFile)
//       Reads KONFIG.TXT and the article file from the working directory, programs the
//       register over the serial port, writes a per-record log to outFile and, on every path,
//       a new RAPORT.TXT whose second line's second character is "0" exactly when the
//       register accepted and committed every record. Returns that character's digit value.
//       Safe to call from any thread and without a QCoreApplication; calls are serialised.
//       Each call reads its files on a thread of its own while the handshake goes on, and
//       joins it before returning.
//   void RexonProgress(int* done, int* total)
//       Records acknowledged so far and records to send in the running (or last) call.
//   void RexonWaiting(int* silentMs)
//       How long the register has been silent while the running call waits for it (0 while
//       it answers, and outside a call).
//   void RexonCancel(void)
//       Asks the running call to stop; the register keeps its old PLUs.
#include "rexon/RexonExport.h"

extern "C" {
REXON_EXPORT int __WCArtic(const char* articleFile, const char* outFile);
REXON_EXPORT void RexonProgress(int* done, int* total);
REXON_EXPORT void RexonWaiting(int* silentMs);
REXON_EXPORT void RexonCancel(void);
}
