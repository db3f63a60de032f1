#pragma once
// The work of one window command that waits on the service or on long file work (delete, make a
// folder, rename), run on a thread of its own so that the window keeps drawing and answering. The
// work counts its steps, stops between two of them when cancelled (a web call in flight is cut
// short), and hands what it has done to the thread that started it, through that thread's event
// loop, in the order it was handed.
#include <QObject>
#include <atomic>
#include <functional>
#include <memory>

class QThread;

class TZumoJob {
public:
    using TWork = std::function<void(TZumoJob& AJob)>;

    // Starts AWork at once. AFinished runs on AReceiver's thread after everything AWork posted.
    // AReceiver's owner destroys the job before AReceiver goes.
    TZumoJob(QObject* AReceiver, TWork AWork, std::function<void()> AFinished);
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

    // On the work's thread: the steps it has and has done.
    void SetTotal(int ATotal) { FTotal = ATotal; }
    void StepDone() { ++FDone; }
    // On the work's thread: AOnReceiver runs on the receiver's thread soon.
    void Post(std::function<void()> AOnReceiver);

private:
    QObject* FReceiver;
    std::unique_ptr<QThread> FThread;
    std::atomic<bool> FCancelled{false};
    std::atomic<bool> FRunning{true};
    std::atomic<int> FDone{0};
    std::atomic<int> FTotal{0};
};
