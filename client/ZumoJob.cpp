/*
 * Runs a job's work on its own QThread and carries the calls it posts back to the creating thread.
 * They go through a mailbox whose RunQueue is queued on that thread's event loop. Destruction
 * cancels the work, waits for the thread, and drops calls that have not run.
 */
#include "client/ZumoJob.h"

#include "client/WebRequest.h"

#include <QThread>

void TZumoJobMailbox::Put(std::function<void()> ACall) {
    if (!ACall)
        return;
    {
        const std::lock_guard lock(FMutex);
        FQueue.push_back(std::move(ACall));
    }
    // Each Put queues one RunQueue. A run that finds the queue already emptied by an earlier run
    // does nothing.
    QMetaObject::invokeMethod(this, "RunQueue", Qt::QueuedConnection);
}

void TZumoJobMailbox::Drop() {
    std::deque<std::function<void()>> calls;
    const std::lock_guard lock(FMutex);
    // The local deque is declared before the lock, so the dropped calls are destroyed after the
    // mutex is released.
    calls.swap(FQueue);
}

void TZumoJobMailbox::RunQueue() {
    std::deque<std::function<void()>> calls;
    {
        const std::lock_guard lock(FMutex);
        calls.swap(FQueue);
    }
    for (const auto& call : calls)
        call();
}

TZumoJob::TZumoJob(TWork AWork, std::function<void()> AFinished)
    : FMailbox(std::make_unique<TZumoJobMailbox>()) {
    FThread.reset(
        QThread::create([this, work = std::move(AWork), finished = std::move(AFinished)]() mutable {
            // Every web call of the work ends at once when the job is cancelled.
            SetThreadAbortCheck([this] { return Cancelled(); });
            work(*this);
            SetThreadAbortCheck({});
            // Handed over with the end below.
            FFailure = LastHttpError();
            FRunning = false;
            Post(std::move(finished));
            FThreadEnded.store(true, std::memory_order_release);
        }));
    FThread->start();
}

TZumoJob::~TZumoJob() {
    Cancel();
    Wait();
    FThreadEnded.load(std::memory_order_acquire);
    FMailbox->Drop();
}

void TZumoJob::Wait() {
    FThread->wait();
}
