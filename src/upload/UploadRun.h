#pragma once
// The upload's library call, off the user-interface thread.
//
// Window use (the caller has already written ARTICLE.TXT and disabled its commands):
//
//   auto* run = new upload::UploadRun(loader, this);
//   connect(run, &UploadRun::progress, dialog, ...);          // (done, total), ~10 times a second
//   connect(run, &UploadRun::waiting, dialog, ...);           // the register's silence, in ms
//   connect(run, &UploadRun::finished, this, [=](const QString& text, bool ok) {
//       infoWindow(text); gombok(true); run->deleteLater(); });
//   run->start();   // throws common::Error before anything starts (library missing,
//                   // old report cannot be set aside): re-enable the commands then
//   run->cancel();  // only if canCancel(): the register keeps its old PLUs
//
// finished() comes exactly once per successful start(), on the thread that owns the object,
// after the library returned; its text is the report's verdict (see Report.h), or why the call
// itself failed (the helper program for a 32-bit library did not start, the library crashed). Destroying a
// running UploadRun waits for the library to return.
//
// Command line use: runUpload(loader, progressCallback) blocks and returns the verdict.
#include "upload/Report.h"
#include "upload/RexonLoader.h"

#include <QObject>
#include <QString>

#include <functional>

class QThread;
class QTimer;

namespace upload {

class UploadRun : public QObject {
    Q_OBJECT
public:
    explicit UploadRun(RexonLoader& loader, QObject* parent = nullptr);
    ~UploadRun() override;

    void start(const QString& articleFile = QStringLiteral("ARTICLE.TXT"),
               const QString& outFile = QStringLiteral("OUT.TXT"));
    bool isRunning() const { return thread_ != nullptr; }
    bool canCancel() const { return loader_.cancel() != nullptr; }
    bool hasProgress() const { return loader_.progress() != nullptr; }
    void cancel();

signals:
    void progress(int done, int total);
    // The register has said nothing for this long while the library waits (0: it answers);
    // sent when the whole seconds change.
    void waiting(int silentMs);
    void finished(const QString& outcomeText, bool success);

private:
    void poll();
    void done();

    RexonLoader& loader_;
    QThread* thread_ = nullptr;
    QTimer* timer_ = nullptr;
    QTimer* cancelTimer_ = nullptr; // repeats a cancel until the call returns
    int lastDone_ = -1;
    int lastTotal_ = -1;
    int lastSilentS_ = 0;
    QString failure_; // written by the worker thread, read after it ended
};

// The same on the calling thread: sets the old report aside, calls the library (on a helper
// thread so that progress can be reported), reads the report. Throws common::Error like start().
Outcome runUpload(RexonLoader& loader, const std::function<void(int done, int total)>& onProgress = {},
                  const QString& articleFile = QStringLiteral("ARTICLE.TXT"),
                  const QString& outFile = QStringLiteral("OUT.TXT"));

// A 256-byte, zero-terminated 8-bit file name (at most 255 characters; longer names are cut).
struct FileNameArray {
    char bytes[256]{};
};
FileNameArray String2BCString(const QString& name);

} // namespace upload
