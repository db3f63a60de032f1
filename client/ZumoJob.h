#pragma once
// The work of one window command that waits on the service or on long file work (delete, make a
// folder, rename), run on a thread of its own so that the window keeps drawing and answering. The
// work counts its steps, stops between two of them when cancelled (a web call in flight is cut
// short), and hands what it has done to the thread that made the job, through that thread's
// event loop, in the order it was handed.
#include <QObject>
#include <QString>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QThread;

// The calls handed to the thread that made a job, queued under a lock the thread sanitizer sees
// (Qt's own event queue is not built with it).
class TZumoJobMailbox final : public QObject {
    Q_OBJECT
public:
    // Any thread.
    void Put(std::function<void()> ACall);
    // Drops what is still queued: those calls never run.
    void Drop();

private:
    // On the mailbox's thread: runs what is queued. A call may destroy the mailbox's job: nothing
    // here touches the mailbox after the calls have been taken out.
    Q_INVOKABLE void RunQueue();

    std::mutex FMutex;
    std::deque<std::function<void()>> FQueue;
};

class TZumoJob {
public:
    using TWork = std::function<void(TZumoJob& AJob)>;

    // Starts AWork at once. AFinished runs on this thread after everything AWork handed over; not
    // when the job is destroyed first (nor anything else still queued).
    TZumoJob(TWork AWork, std::function<void()> AFinished);
    // Cancels the work and waits for its thread.
    ~TZumoJob();
    TZumoJob(const TZumoJob&) = delete;
    TZumoJob& operator=(const TZumoJob&) = delete;

    // Any thread.
    void Cancel() { FCancelled = true; }
    bool Cancelled() const { return FCancelled; }
    bool Running() const { return FRunning; }
    int Done() const { return FDone; }
    int Total() const { return FTotal; }
    // Waits until the work has returned.
    void Wait();
    // Why the work's last web call failed (empty when it succeeded): read it in AFinished.
    const QString& Failure() const { return FFailure; }

    // On the work's thread: the steps it has and has done.
    void SetTotal(int ATotal) { FTotal = ATotal; }
    void StepDone() { ++FDone; }
    // On the work's thread: AOnStarter runs on the thread that made the job, soon.
    void Post(std::function<void()> AOnStarter) { FMailbox->Put(std::move(AOnStarter)); }

private:
    std::unique_ptr<TZumoJobMailbox> FMailbox;
    std::unique_ptr<QThread> FThread;
    std::atomic<bool> FCancelled{false};
    std::atomic<bool> FRunning{true};
    // Stored last by the work's thread, loaded after waiting for it: orders all the thread did
    // before the job's destruction for the thread sanitizer (Qt's wait is not built with it).
    std::atomic<bool> FThreadEnded{false};
    std::atomic<int> FDone{0};
    std::atomic<int> FTotal{0};
    QString FFailure;
};
