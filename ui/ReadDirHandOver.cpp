#include "ui/ReadDirHandOver.h"

#include "client/ZumoReadDirThread.h"

#include <QCoreApplication>
#include <QThread>

namespace {

constexpr int kKeysMade = 1;
constexpr int kLogical = 2;
constexpr int kWithExts = 4;

} // namespace

TReadDirHandOver::TReadDirHandOver(TZumoFileSystem4& AZumoFs, TReadDirHandler AHandler,
                                   QObject* AParent)
    : QObject(AParent), FZumoFs(AZumoFs), FHandler(std::move(AHandler)) {}

TOnZumoReadDirectory TReadDirHandOver::Receiver() {
    return [this](TZumoReadDirThread* ASender, bool AWebResult, bool AIsCache,
                  const TZumoItem* AParentItem, TZumoItemList* AItemList, int AOffset,
                  int ATotalCount, bool& varCancel) {
        Deliver(ASender, AWebResult, AIsCache, AParentItem, AItemList, AOffset, ATotalCount,
                varCancel);
    };
}

// On the reading thread.
void TReadDirHandOver::Deliver(TZumoReadDirThread* ASender, bool AWebResult, bool AIsCache,
                               const TZumoItem* AParentItem, TZumoItemList* AItemList, int AOffset,
                               int ATotalCount, bool& varCancel) {
    if (FGui.Closed()) {
        varCancel = true;
        return;
    }
    // A read the window has left meanwhile need not wait for the GUI thread at all.
    if (ASender && ASender->EventTag() != FZumoFs.EventTag())
        return;
    const int kind = FKeyKind.load(std::memory_order_relaxed);
    std::optional<TZumoSortKeys> keys;
    if (AItemList && (kind & kKeysMade))
        keys.emplace(*AItemList, TZumoSortKeyKind{(kind & kLogical) != 0, (kind & kWithExts) != 0});
    bool cancel = varCancel;
    if (!FGui.Run([&] {
            FHandler(ASender, AWebResult, AIsCache, AParentItem, AItemList, keys ? &*keys : nullptr,
                     AOffset, ATotalCount, cancel);
        }))
        cancel = true; // not delivered: counts as cancelled
    varCancel = cancel;
}

void TReadDirHandOver::SetSortKeyKind(std::optional<TZumoSortKeyKind> AKind) {
    FKeyKind.store(
        AKind ? kKeysMade | (AKind->Logical ? kLogical : 0) | (AKind->WithExts ? kWithExts : 0) : 0,
        std::memory_order_relaxed);
}

void TReadDirHandOver::Close() {
    // No reading thread reports from now on; those that are running stop at their next check.
    FZumoFs.IncEventTag();
    TZumoWorkerRegistry& threads = FZumoFs.ReadThreads();
    // Page threads started meanwhile are told to stop on the next round.
    FGui.Close([&threads] {
        threads.TerminateAll();
        return threads.WaitForAll(10);
    });
}
