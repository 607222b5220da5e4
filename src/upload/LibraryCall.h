#pragma once
// One call of __WCArtic, the way the loader chose (CallWay.h): in this process, or through the
// helper program, waited for on the calling thread (which must be a QThread: the helper is a
// QProcess). Built on the thread that starts the run, run on the worker thread.
#include "upload/RexonLoader.h"
#include "upload/UploadRun.h"

#include <QString>

namespace upload {

class LibraryCall {
public:
    // Builds the two file-name arrays now, "OUT.TXT"'s first.
    LibraryCall(const RexonLoader& loader, const QString& articleFile, const QString& outFile);

    // Throws nothing. Empty when the library returned (the report tells the outcome); otherwise
    // why the call failed, in Hungarian.
    QString operator()() const;

private:
    RexonLoader::WCArticFn fn_ = nullptr;
    QString helper_;
    QString library_;
    FileNameArray out_;
    FileNameArray article_;
};

} // namespace upload
