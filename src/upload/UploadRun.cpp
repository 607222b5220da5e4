/*
 * Runs the library's blocking upload call on a worker thread and turns the report it leaves into a
 * verdict. UploadRun serves a window: start() launches the worker, timers on the owner's thread
 * poll it and repeat a cancel, and done() tears all that down before it emits the verdict.
 * runUpload takes the same steps but blocks its caller, polling between waits of 100 ms.
 */
#include "upload/UploadRun.h"

#include "common/Ansi.h"
#include "upload/LibraryCall.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

#include <cstring>
#include <memory>

namespace upload {

FileNameArray String2BCString(const QString& name)
{
    FileNameArray a;
    // The cut is made on the converted bytes, so the closing zero lands at index 255 at the
    // latest.
    const QByteArray bytes = common::toAnsi(name).left(255);
    std::memcpy(a.bytes, bytes.constData(), size_t(bytes.size()));
    a.bytes[bytes.size()] = 0;
    return a;
}

UploadRun::UploadRun(RexonLoader& loader, QObject* parent) : QObject(parent), loader_(loader) {}

UploadRun::~UploadRun()
{
    // The worker uses loader_ and writes failure_, so both must outlive it.
    if (thread_) {
        thread_->wait();
        delete thread_;
    }
}

void UploadRun::start(const QString& articleFile, const QString& outFile)
{
    if (thread_)
        return;
    // These steps may throw, so they come before thread_ is set: after a failure the object does
    // not count as running.
    loader_.load();
    setAsideOldReport();
    const LibraryCall call(loader_, articleFile, outFile);
    lastDone_ = lastTotal_ = -1;
    lastSilentS_ = 0;
    failure_.clear();
    // The call is captured by value because start() returns while the worker still needs it.
    thread_ = QThread::create([this, call] { failure_ = call(); });
    // Queued, so that done() runs in the owner's event loop and not on the worker, which it waits
    // for and deletes.
    connect(thread_, &QThread::finished, this, &UploadRun::done, Qt::QueuedConnection);
    if (loader_.progress()) {
        timer_ = new QTimer(this);
        timer_->setInterval(100);
        connect(timer_, &QTimer::timeout, this, &UploadRun::poll);
        timer_->start();
    }
    thread_->start();
}

void UploadRun::cancel()
{
    // cancelTimer_ also marks that a cancel was already requested.
    if (!thread_ || !loader_.cancel() || cancelTimer_)
        return;
    loader_.cancel()();
    // A library clears its cancel flag when the call begins, so a request made before the
    // worker reached the call would be lost: it is repeated until the call returns.
    cancelTimer_ = new QTimer(this);
    cancelTimer_->setInterval(50);
    connect(cancelTimer_, &QTimer::timeout, this, [this] { loader_.cancel()(); });
    cancelTimer_->start();
}

void UploadRun::poll()
{
    int d = 0, t = 0;
    loader_.progress()(&d, &t);
    if (d != lastDone_ || t != lastTotal_) {
        lastDone_ = d;
        lastTotal_ = t;
        emit progress(d, t);
    }
    if (loader_.waiting()) {
        int silent = 0;
        loader_.waiting()(&silent);
        // Silence of 1900 ms and then 2100 ms crosses from second 1 to 2, so 2100 is sent.
        if (silent / 1000 != lastSilentS_) {
            lastSilentS_ = silent / 1000;
            emit waiting(silent);
        }
    }
}

void UploadRun::done()
{
    if (!thread_)
        return;
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
    delete cancelTimer_;
    cancelTimer_ = nullptr;
    if (timer_) {
        // One last poll reports progress made since the last tick.
        poll();
        delete timer_;
        timer_ = nullptr;
    }
    const Outcome o = failure_.isEmpty() ? uzenet() : Outcome{failure_, false};
    // Emitted last, when the members are reset and a slot may call start() again.
    emit finished(o.text, o.success);
}

Outcome runUpload(RexonLoader& loader, const std::function<void(int, int)>& onProgress,
                  const QString& articleFile, const QString& outFile)
{
    loader.load();
    setAsideOldReport();
    const LibraryCall call(loader, articleFile, outFile);
    // A QThread, not std::async: the helper's QProcess needs the thread's event dispatcher.
    QString failure;
    std::unique_ptr<QThread> worker(QThread::create([&call, &failure] { failure = call(); }));
    worker->start();
    int lastDone = -1, lastTotal = -1;
    auto report = [&] {
        if (!onProgress || !loader.progress())
            return;
        int d = 0, t = 0;
        loader.progress()(&d, &t);
        if (d != lastDone || t != lastTotal) {
            lastDone = d;
            lastTotal = t;
            onProgress(d, t);
        }
    };
    while (!worker->wait(QDeadlineTimer(100)))
        report();
    // Catches the progress made during the final wait.
    report();
    if (!failure.isEmpty())
        return {failure, false};
    return uzenet();
}

} // namespace upload
