#pragma once
// Finds the transfer library and its exports.
//
//   upload::RexonLoader loader;          // "Rexon": libRexon.so
//   loader.load();                       // throws common::Error naming the library
//   loader.wcArtic()(article, out);      // blocks until the transfer is over
//   if (loader.progress()) ...           // optional extras: may be null
//
// The library is looked for next to the program first (QCoreApplication::applicationDirPath()),
// then in the installed layout's library folder (../lib/plufeltolto from the program), then by
// its plain name through the system's search path.
//
// A library built for another machine than the program (the register maker's 32-bit Rexon.dll
// beside the 64-bit program) is not loaded: the upload then runs rexon-helper, found beside the
// program, which loads it in a process of its own (CallWay.h, LibraryCall.h).
#include <QLibrary>
#include <QString>
#include <QStringList>

namespace upload {

// The message for a library found nowhere: the file, the folders searched (native separators,
// the last one where the file belongs) and the system's reason for a file that is there but
// would not load (may be empty).
QString missingLibraryText(const QString& file, const QStringList& searched, const QString& refusal);

class RexonLoader {
public:
    using WCArticFn = int (*)(const char* articleFile, const char* outFile);
    using ProgressFn = void (*)(int* done, int* total);
    using CancelFn = void (*)();
    using WaitingFn = void (*)(int* silentMs);

    explicit RexonLoader(const QString& baseName = QStringLiteral("Rexon"));

    // Idempotent. Throws common::Error with a Hungarian text naming the library when it cannot
    // be loaded or has no __WCArtic.
    void load();
    bool isLoaded() const { return wcArtic_ != nullptr || !helper_.isEmpty(); }
    // Call through this helper program whatever the library's machine (before load()).
    void useHelper(const QString& program) { forcedHelper_ = program; }
    // The helper program the upload runs; empty when the library is called in process.
    QString helperProgram() const { return helper_; }

    WCArticFn wcArtic() const { return wcArtic_; }
    ProgressFn progress() const { return progress_; } // null when the library has none
    CancelFn cancel() const { return cancel_; } // null when the library has none
    WaitingFn waiting() const { return waiting_; } // null when the library has none
    QString fileName() const { return helper_.isEmpty() ? library_.fileName() : helperLibrary_; }

private:
    QString baseName_;
    QLibrary library_;
    WCArticFn wcArtic_ = nullptr;
    ProgressFn progress_ = nullptr;
    CancelFn cancel_ = nullptr;
    WaitingFn waiting_ = nullptr;
    QString forcedHelper_;
    QString helper_;
    QString helperLibrary_;

    bool chooseHelper(const QStringList& dirs);
};

} // namespace upload
