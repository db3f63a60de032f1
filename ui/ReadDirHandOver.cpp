#include "ui/ReadDirHandOver.h"

#include "client/ZumoReadDirThread.h"

#include <QCoreApplication>
#include <QThread>

TReadDirHandOver::TReadDirHandOver(TZumoFileSystem4& AZumoFs, TOnZumoReadDirectory AHandler,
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

// On the reading thread.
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
    if (QThread::currentThread() == thread()) {
        FHandler(ASender, AWebResult, AIsCache, AParentItem, AItemList, AOffset, ATotalCount,
                 varCancel);
        return;
    }
    // Qt's queued hand-over synchronises through locks the thread sanitizer cannot see; these two
    // atomics order the reading thread's writes before the handler and the handler's before the
    // reading thread goes on.
    std::atomic<bool> posted{false};
    std::atomic<bool> handled{false};
    bool cancel = varCancel;
    posted.store(true, std::memory_order_release);
    QMetaObject::invokeMethod(
        this,
        [&] {
            (void)posted.load(std::memory_order_acquire);
            if (FClosed.load())
                cancel = true;
            else
                FHandler(ASender, AWebResult, AIsCache, AParentItem, AItemList, AOffset,
                         ATotalCount, cancel);
            handled.store(true, std::memory_order_release);
        },
        Qt::BlockingQueuedConnection);
    // A call dropped unhandled (its receiver went away) counts as cancelled.
    varCancel = handled.load(std::memory_order_acquire) ? cancel : true;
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
