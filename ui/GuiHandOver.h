#pragma once
// Runs calls from worker threads on the GUI thread (the thread of this object) and makes each
// worker wait until its call has run, because the worker reads what the call answered (a
// varCancel) right after it. The calls of all workers are thus serialised on the GUI thread.
//
// A worker must never wait for a GUI thread that is itself waiting for workers (as it does when
// the client is destroyed): Close() marks the hand-over closed and, while it waits for the
// workers to end, keeps delivering the hand-overs already on their way; each one then returns at
// once without running, and no new one starts.
#include <QObject>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>

class TGuiHandOver : public QObject {
    Q_OBJECT
public:
    explicit TGuiHandOver(QObject* AParent = nullptr);

    // On any thread: runs ACall on the GUI thread and returns once it has run. False when the
    // hand-over is closed (or closes meanwhile): ACall did not run.
    bool Run(const std::function<void()>& ACall);

    // On the GUI thread: no call runs from now on. AWorkersEnded is asked in rounds (it should
    // tell the workers to stop and wait a little for them) until it answers true; between the
    // rounds the hand-overs on their way are delivered, so no worker stays blocked.
    void Close(const std::function<bool()>& AWorkersEnded);
    bool Closed() const { return FClosed.load(); }

private:
    struct TCall;
    Q_INVOKABLE void RunQueue();

    std::atomic<bool> FClosed{false};
    std::mutex FQueueMutex;
    std::deque<TCall*> FQueue; // calls waiting for the GUI thread
};
