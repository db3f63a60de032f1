#include "ui/ReadDirHandOver.h"

#include "client/ZumoReadDirThread.h"

#include <QCoreApplication>
#include <QThread>
#include <optional>

TReadDirHandOver::TReadDirHandOver(TZumoFileSystem4& AZumoFs, TReadDirHandler AHandler,
                                   QObject* AParent)
    : QObject(AParent), FZumoFs(AZumoFs), FHandler(std::move(AHandler)) {}

TOnZumoReadDirectory TReadDirHandOver::Receiver() {
    return [this](TZumoReadDirThread* ASender, bool AWebResult, bool AIsCache,
                  const TZumoItem* AParentItem, const TZumoItemList* AItemList, int AOffset,
                  int ATotalCount, bool& varCancel) {
        Deliver(ASender, AWebResult, AIsCache, AParentItem, AItemList, AOffset, ATotalCount,
                varCancel);
    };
}

// One event on its way to the GUI thread; it lives on the reading thread's stack, which waits.
struct TReadDirHandOver::TCall {
    TZumoReadDirThread* Sender;
    bool WebResult;
    bool IsCache;
    const TZumoItem* ParentItem;
    TZumoItemList* ItemList;
    int Offset;
    int TotalCount;
    bool Cancel;
    // Stored last by the GUI thread; the reading thread reads Cancel after loading it.
    std::atomic<bool> Handled{false};
};

// On the reading thread. The call waits in the queue of this object; the blocking hand-over runs
// the queue on the GUI thread and returns when it has run. (Qt's hand-over synchronises through
// locks the thread sanitizer cannot see, so the call itself goes through the queue's mutex and
// the Handled flag, not through the hand-over's arguments.)
void TReadDirHandOver::Deliver(TZumoReadDirThread* ASender, bool AWebResult, bool AIsCache,
                               const TZumoItem* AParentItem, const TZumoItemList* AItemList,
                               int AOffset, int ATotalCount, bool& varCancel) {
    if (FClosed.load()) {
        varCancel = true;
        return;
    }
    // A read the window has left meanwhile need not wait for the GUI thread at all.
    if (ASender && ASender->EventTag() != FZumoFs.EventTag())
        return;
    std::optional<TZumoItemList> items;
    if (AItemList)
        items.emplace(*AItemList);
    TZumoItemList* const itemList = items ? &*items : nullptr;
    if (QThread::currentThread() == thread()) {
        FHandler(ASender, AWebResult, AIsCache, AParentItem, itemList, AOffset, ATotalCount,
                 varCancel);
        return;
    }
    TCall call{ASender,  AWebResult, AIsCache,    AParentItem,
               itemList, AOffset,    ATotalCount, varCancel};
    {
        std::lock_guard lock(FQueueMutex);
        FQueue.push_back(&call);
    }
    QMetaObject::invokeMethod(this, "RunQueue", Qt::BlockingQueuedConnection);
    if (call.Handled.load(std::memory_order_acquire)) {
        varCancel = call.Cancel;
        return;
    }
    // Dropped unhandled (its receiver went away): counts as cancelled.
    std::lock_guard lock(FQueueMutex);
    std::erase(FQueue, &call);
    varCancel = true;
}

// On the GUI thread. Runs every queued call, in the order they came; the hand-over of each
// finds its own call run by then, by its own or by an earlier hand-over.
void TReadDirHandOver::RunQueue() {
    for (;;) {
        TCall* call = nullptr;
        {
            std::lock_guard lock(FQueueMutex);
            if (FQueue.empty())
                return;
            call = FQueue.front();
            FQueue.pop_front();
        }
        if (FClosed.load())
            call->Cancel = true;
        else
            FHandler(call->Sender, call->WebResult, call->IsCache, call->ParentItem, call->ItemList,
                     call->Offset, call->TotalCount, call->Cancel);
        call->Handled.store(true, std::memory_order_release);
    }
}

void TReadDirHandOver::Close() {
    FClosed = true;
    // No reading thread reports from now on; those that are running stop at their next check.
    FZumoFs.IncEventTag();
    TZumoReadThreadRegistry& threads = FZumoFs.ReadThreads();
    // A thread that passed its checks before the mark may be waiting in a hand-over: deliver
    // those (they return at once) until every thread has ended. Page threads started meanwhile
    // are told to stop on the next round.
    do {
        threads.TerminateAll();
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    } while (!threads.WaitForAll(10));
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}
