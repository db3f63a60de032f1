#include "ui/ReadDirHandOver.h"

#include "client/ZumoPagedKeys.h"
#include "client/ZumoReadDirThread.h"

#include <QCoreApplication>
#include <QThread>
#include <memory>

namespace {

constexpr int kKeysMade = 1;
constexpr int kLogical = 2;
constexpr int kWithExts = 4;

// The keys of the cached listing a reading thread is reading: made beside it while its pages
// come, then, after the last page of a complete listing, ready for its report.
struct TCachedListKeys {
    const TReadDirHandOver* Owner;
    const TZumoReadDirThread* Sender;
    std::unique_ptr<TZumoPagedKeys> Pages;
    std::optional<TZumoSortKeys> Keys;
    size_t Count = 0;
};

// Each reading thread's own: the pages and the report of a listing come on the same thread, and
// what a thread leaves behind goes when it ends.
thread_local std::optional<TCachedListKeys> GCachedListKeys;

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

TOnZumoCachedPage TReadDirHandOver::CachedPageReceiver() {
    return
        [this](TZumoReadDirThread* ASender, const TZumoItemList& AList, qsizetype AFrom, bool ADone,
               bool AComplete) { CachedPage(ASender, AList, AFrom, ADone, AComplete); };
}

std::optional<TZumoSortKeyKind> TReadDirHandOver::KeyKind() const {
    const int kind = FKeyKind.load(std::memory_order_relaxed);
    if (!(kind & kKeysMade))
        return std::nullopt;
    return TZumoSortKeyKind{(kind & kLogical) != 0, (kind & kWithExts) != 0};
}

// On the reading thread. The pages' items stay as they are until the listing is reported, and
// the last call (ADone) waits for the keys being made, so nothing reads the items after it.
void TReadDirHandOver::CachedPage(TZumoReadDirThread* ASender, const TZumoItemList& AList,
                                  qsizetype AFrom, bool ADone, bool AComplete) {
    std::optional<TCachedListKeys>& listKeys = GCachedListKeys;
    if (AFrom == 0 && !ADone) {
        listKeys.reset();
        const std::optional<TZumoSortKeyKind> kind = KeyKind();
        if (!kind || FGui.Closed())
            return;
        listKeys.emplace(
            TCachedListKeys{this, ASender, std::make_unique<TZumoPagedKeys>(*kind), {}, 0});
    }
    if (!listKeys || listKeys->Owner != this || listKeys->Sender != ASender || !listKeys->Pages)
        return;
    if (ADone) {
        listKeys->Count = listKeys->Pages->Count();
        if (AComplete)
            listKeys->Keys.emplace(listKeys->Pages->Finish());
        listKeys->Pages.reset();
        if (!AComplete)
            listKeys.reset();
        return;
    }
    std::vector<const TZumoItem*> items;
    items.reserve(AList.size() - size_t(AFrom));
    for (size_t i = size_t(AFrom); i < AList.size(); ++i)
        items.push_back(AList[i].get());
    listKeys->Pages->AddPage(std::move(items));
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
    const std::optional<TZumoSortKeyKind> kind = KeyKind();
    std::optional<TZumoSortKeys> keys;
    if (AItemList && kind) {
        // The keys made while a cached listing was read serve when they are of its every item
        // and of the order wanted now.
        std::optional<TCachedListKeys> listKeys = std::exchange(GCachedListKeys, std::nullopt);
        if (AIsCache && listKeys && listKeys->Owner == this && listKeys->Sender == ASender &&
            listKeys->Keys && listKeys->Count == AItemList->size() &&
            listKeys->Keys->Kind() == *kind)
            keys.emplace(std::move(*listKeys->Keys));
        else
            keys.emplace(*AItemList, *kind);
    }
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
