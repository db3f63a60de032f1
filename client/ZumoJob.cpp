#include "client/ZumoJob.h"

#include "client/WebRequest.h"

#include <QThread>

TZumoJob::TZumoJob(QObject* AReceiver, TWork AWork, std::function<void()> AFinished)
    : FReceiver(AReceiver) {
    FThread.reset(
        QThread::create([this, work = std::move(AWork), finished = std::move(AFinished)]() mutable {
            // Every web call of the work ends at once when the job is cancelled.
            SetThreadAbortCheck([this] { return Cancelled(); });
            work(*this);
            SetThreadAbortCheck({});
            FRunning = false;
            Post(std::move(finished));
        }));
    FThread->start();
}

TZumoJob::~TZumoJob() {
    Cancel();
    Wait();
}

void TZumoJob::Wait() {
    FThread->wait();
}

void TZumoJob::Post(std::function<void()> AOnReceiver) {
    // The receiver's owner destroys the job (and so waits for this thread) before the receiver
    // goes; what is still queued for a receiver that has gone is dropped by Qt.
    if (AOnReceiver)
        QMetaObject::invokeMethod(FReceiver, std::move(AOnReceiver), Qt::QueuedConnection);
}
