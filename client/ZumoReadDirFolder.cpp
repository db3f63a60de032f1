// Reading the folders and files of a service or folder: the cache phase, one page from the
// service, and the further pages on page threads.
#include "client/WebRequest.h"
#include "client/ZumoItemParse.h"
#include "client/ZumoReadDirThread.h"

#include <QScopeGuard>
#include <utility>

namespace {
// How often, at the latest, the page threads of a folder are looked at while this thread waits
// for them; the end of a page thread has them looked at at once.
constexpr int kPageWatchMs = 500;
// Page threads of one read that run at once: a folder of 100,000 items is a thousand pages, and
// the total comes from the service, which may claim any number.
constexpr int kMaxPageThreads = 8;
} // namespace

bool TZumoReadDirThread::ReadFolderCache(bool AShowHidden) {
    int total = 0;
    int page = 0;
    TDateTime lastStamp = 0;
    // The receiver sees each page as it is read only when the listing would be reported to it;
    // the last call, which ends its use of the pages, is made on every way out of the loop.
    bool showPages = FOnCachedPage && FTag != -1 && FTag == FZumoFs->EventTag();
    const auto endPages = [&](bool AComplete) {
        if (std::exchange(showPages, false))
            FOnCachedPage(this, FResultItemList, qsizetype(FResultItemList.size()), true,
                          AComplete);
    };
    const auto endPagesAnyway = qScopeGuard([&] { endPages(false); });
    // Page after page while the list holds fewer items than the total; the first missing or
    // expired page ends it (so the loop is bounded by the entries on disk).
    while (!Terminated()) {
        QString text;
        TDateTime stamp = 0;
        if (!FZumoFs->ReadCache(FParentItem.get(), text, stamp, page, AShowHidden))
            break;
        lastStamp = stamp;
        const qsizetype from = qsizetype(FResultItemList.size());
        total = ParseZumoFolderPage(text, *FParentItem, stamp, FResultItemList);
        ++page;
        if (showPages && qsizetype(FResultItemList.size()) > from)
            FOnCachedPage(this, FResultItemList, from, false, false);
        if (FResultItemList.Count() >= total)
            break;
    }
    const bool complete = page > 0 && FResultItemList.Count() == total;
    endPages(complete);
    if (!complete)
        return false; // an incomplete listing is not shown; the service's answer replaces it
    if (!Terminated()) {
        Report(true, true, &FResultItemList, FOffset, total);
        FCacheShown = true;
    }
    if (!Terminated() && Now() < lastStamp + FZumoFs->CacheMinTime()) {
        Report(true, true, nullptr, FOffset, total);
        FReturnValue = 0;
        return true;
    }
    return false;
}

void TZumoReadDirThread::ReadFolder() {
    // One view of the settings for the whole read, so cache entries and request agree.
    const bool showHidden = FZumoFs->ShowHidden();
    const int maxCount = FZumoFs->MaxCount();
    if (FUseCache && FOffset == 0 && ReadFolderCache(showHidden))
        return;
    if (FCancel || Terminated()) {
        FReturnValue = 0;
        return;
    }

    TStringListDef params;
    params.WriteString(QStringLiteral("valtoken"), FZumoFs->Valtoken());
    params.WriteString(QStringLiteral("deviceid"), FParentItem->DeviceId);
    params.WriteString(QStringLiteral("serviceid"), FParentItem->ServiceId);
    if (FParentItem->ItemType != piService)
        params.WriteString(QStringLiteral("parentid"), FParentItem->ItemId);
    if (maxCount > 1)
        params.WriteString(QStringLiteral("maxcount"), QString::number(maxCount));
    if (showHidden)
        params.WriteString(QStringLiteral("showhidden"), QStringLiteral("1"));
    if (FOffset > 0)
        params.WriteString(QStringLiteral("pageoffset"), QString::number(FOffset));
    QString answer;
    if (!HttpGet(FZumoFs->GetApiUrl(FParentItem.get(), false) + QStringLiteral("listFiles"),
                 &params, FZumoFs->Proxy(), answer, AbortCheck()) ||
        Terminated()) {
        FReturnValue = 2;
        NoteFailure();
        if (!Terminated())
            Report(false, false, nullptr, FOffset, 0);
        return;
    }

    // "Unchanged" means unchanged from what the receiver was shown: the first page against the
    // cached listing that the cache phase showed (an entry written meanwhile by another reader
    // was never shown), a further page against the cached page its creator showed.
    bool same = false;
    if (FUseCache && (FOffset > 0 || FCacheShown)) {
        QString cached;
        TDateTime stamp = 0;
        same = FZumoFs->ReadCache(FParentItem.get(), cached, stamp, FOffset, showHidden) &&
               cached == answer;
    }
    FResultSameCache = same;
    FResultItemList.clear();
    int total = ParseZumoFolderPage(answer, *FParentItem, Now(), FResultItemList);
    FListedCount = FResultItemList.Count();
    // An answer that cannot be read is a failed read, never an empty folder, and is not kept.
    if (total < 0) {
        FReturnValue = 2;
        NoteFailure();
        if (!Terminated())
            Report(false, false, nullptr, FOffset, 0);
        return;
    }
    if (FWriteCache)
        FZumoFs->WriteCache(FParentItem.get(), answer, FOffset, showHidden);
    // A first page without items cannot size the further pages, so none are read; the total
    // then says what the receiver gets, so that it does not wait for pages that never come.
    if (FOffset == 0 && FListedCount == 0)
        total = 0;
    if (!Terminated() && !same)
        Report(true, false, &FResultItemList, FOffset, total);
    FReturnValue = 0;
    if (FOffset == 0 && !Terminated() && !FCancel) {
        if (FListedCount < total)
            ReadFurtherPages(total, FListedCount, same);
        else if (same && !Terminated())
            Report(true, false, nullptr, 0, total);
    }
}

void TZumoReadDirThread::ReadFurtherPages(int ATotal, int APageSize, bool ASameCache) {
    if (APageSize <= 0)
        return;
    if (ASameCache)
        ReadPagesSameCache(ATotal, APageSize);
    else if (FNoThread)
        ReadPagesWaited(ATotal, APageSize);
    else
        ReadPagesDetached(ATotal, APageSize);
}

TZumoReadDirThread* TZumoReadDirThread::NewWatchedPage(int APage, bool AUseCache, bool AReport) {
    auto* page = new TZumoReadDirThread(this, APage, AUseCache, false, true);
    if (!AReport)
        page->FOnReadDirectory = nullptr;
    page->FWatcher = this;
    page->StartThread(priority());
    return page;
}

bool TZumoReadDirThread::RunPages(int ATotal, int APageSize, const TMakePage& AMake,
                                  const TPageEnded& AEnded) {
    // ceil(total / page size) page threads, for pages 1, 2, ...
    const qint64 pageCount = (qint64(ATotal) + APageSize - 1) / APageSize;
    TPageThreads running;
    qint64 next = 1;
    bool more = true;
    for (;;) {
        while (more && next <= pageCount && int(running.size()) < kMaxPageThreads &&
               !Terminated() && !FCancel)
            running.emplace_back(AMake(int(next++)));
        if (running.empty())
            return true;
        if (!WaitForPages(kPageWatchMs))
            return false; // the rest are stopped as they are freed
        for (size_t i = running.size(); i-- > 0;) {
            if (!running[i]->EndOfThread())
                continue;
            running[i]->wait();
            (void)running[i]->FRunReturned.load(std::memory_order_acquire);
            more = AEnded(running[i]) && more;
            running.erase(running.begin() + qsizetype(i));
        }
    }
}

void TZumoReadDirThread::ReadPagesDetached(int ATotal, int APageSize) {
    // Each page thread reports its own page. A page without items before the total ends the
    // listing there; the receiver then learns how many items there are.
    int arrived = APageSize;
    bool shortened = false;
    const bool ran = RunPages(
        ATotal, APageSize, [this](int APage) { return NewWatchedPage(APage, false, true); },
        [&](TPageThreadPtr& APage) {
            const int count = APage->FListedCount;
            arrived += count;
            TZumoItemList().swap(APage->FResultItemList); // what the report left
            shortened = shortened || (APage->ReturnValue() == 0 && count == 0 &&
                                      APage->FOffset * qint64(APageSize) < ATotal);
            // A read the receiver has left needs no further page.
            return !shortened && FTag == FZumoFs->EventTag();
        });
    if (ran && shortened && !Terminated() && !FCancel) {
        TZumoItemList none;
        Report(true, false, &none, int(ATotal / APageSize) + 1, arrived);
    }
}

void TZumoReadDirThread::ReadPagesWaited(int ATotal, int APageSize) {
    bool failed = false;
    const bool ran = RunPages(
        ATotal, APageSize, [this](int APage) { return NewWatchedPage(APage, FUseCache, false); },
        [&](TPageThreadPtr& APage) {
            failed = failed || APage->ReturnValue() != 0;
            const bool empty = APage->FResultItemList.empty();
            FResultItemList.TakeList(APage->FResultItemList);
            // A page without items ends the listing with what arrived.
            return !failed && !empty;
        });
    // A page that failed, or was not collected because the read was ended, leaves the listing
    // incomplete: the creator must not take it for the whole folder.
    if (failed || !ran)
        FReturnValue = 2;
}

void TZumoReadDirThread::ReadPagesSameCache(int ATotal, int APageSize) {
    // Unchanged pages stay unreported (and kept) until some page differs from its cache; then
    // page 0, the pages kept and every later page are reported.
    bool changed = false;
    TPageThreads kept;
    const auto report = [&](TZumoReadDirThread& APage) {
        const bool ok = APage.ReturnValue() == 0;
        if (!ok)
            FFailure = APage.FFailure;
        Report(ok, false, ok ? &APage.FResultItemList : nullptr, APage.FOffset, ok ? ATotal : 0);
    };
    RunPages(
        ATotal, APageSize, [this](int APage) { return NewWatchedPage(APage, true, false); },
        [&](TPageThreadPtr& APage) {
            if (FCancel || Terminated())
                return false;
            if (!changed && APage->ResultSameCache()) {
                kept.push_back(std::move(APage));
                return true;
            }
            if (!changed) {
                changed = true;
                Report(true, false, &FResultItemList, 0, ATotal);
                for (auto& page : kept)
                    if (!FCancel && !Terminated())
                        report(*page);
                kept.clear();
            }
            if (!FCancel && !Terminated())
                report(*APage);
            return !FCancel && !Terminated();
        });
    kept.clear();
    if (!changed && !Terminated() && !FCancel)
        Report(true, false, nullptr, 0, ATotal);
}
