#include "ui/GuiHandOver.h"

#include <QCoreApplication>
#include <QThread>

// One call on its way to the GUI thread; it lives on the worker's stack, which waits.
struct TGuiHandOver::TCall {
    const std::function<void()>* Call;
    bool Ran = false;
    // Stored last by the GUI thread; the worker reads Ran (and what the call wrote) after it.
    std::atomic<bool> Handled{false};
};

TGuiHandOver::TGuiHandOver(QObject* AParent) : QObject(AParent) {}

// The call waits in the queue of this object; the blocking hand-over runs the queue on the GUI
// thread and returns when it has run. (Qt's hand-over synchronises through locks the thread
// sanitizer cannot see, so the call goes through the queue's mutex and the Handled flag, not
// through the hand-over's arguments.)
bool TGuiHandOver::Run(const std::function<void()>& ACall) {
    if (FClosed.load())
        return false;
    if (QThread::currentThread() == thread()) {
        ACall();
        return true;
    }
    TCall call{&ACall};
    {
        std::lock_guard lock(FQueueMutex);
        FQueue.push_back(&call);
    }
    QMetaObject::invokeMethod(this, "RunQueue", Qt::BlockingQueuedConnection);
    if (call.Handled.load(std::memory_order_acquire))
        return call.Ran;
    // Dropped unhandled (its receiver went away): it did not run.
    std::lock_guard lock(FQueueMutex);
    std::erase(FQueue, &call);
    return false;
}

// On the GUI thread. Runs every queued call, in the order they came; the hand-over of each finds
// its own call run by then, by its own or by an earlier hand-over.
void TGuiHandOver::RunQueue() {
    for (;;) {
        TCall* call = nullptr;
        {
            std::lock_guard lock(FQueueMutex);
            if (FQueue.empty())
                return;
            call = FQueue.front();
            FQueue.pop_front();
        }
        if (!FClosed.load()) {
            (*call->Call)();
            call->Ran = true;
        }
        call->Handled.store(true, std::memory_order_release);
    }
}

void TGuiHandOver::Close(const std::function<bool()>& AWorkersEnded) {
    FClosed = true;
    // A worker that passed its checks before the mark may be waiting in a hand-over: deliver
    // those (they return at once) until every worker has ended.
    do {
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    } while (!AWorkersEnded());
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}
