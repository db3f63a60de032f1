// Reading the folders and files of a service or folder: the cache phase, one page from the
// service, and the further pages on page threads.
#include "client/WebRequest.h"
#include "client/ZumoItemParse.h"
#include "client/ZumoReadDirThread.h"

namespace {
// How often, at the latest, the page threads of a folder are looked at while this thread waits
// for them; the end of a page thread has them looked at at once.
constexpr int kPageWatchMs = 500;
} // namespace

bool TZumoReadDirThread::ReadFolderCache(bool AShowHidden) {
    int total = 0;
    int page = 0;
    TDateTime lastStamp = 0;
    // Page after page while the list holds fewer items than the total; the first missing or
    // expired page ends it (so the loop is bounded by the entries on disk).
    while (!Terminated()) {
        QString text;
        TDateTime stamp = 0;
        if (!FZumoFs->ReadCache(FParentItem.get(), text, stamp, page, AShowHidden))
            break;
        lastStamp = stamp;
        total = ParseZumoFolderPage(text, *FParentItem, stamp, FResultItemList);
        ++page;
        if (FResultItemList.Count() >= total)
            break;
    }
    if (page == 0 || FResultItemList.Count() != total)
        return false; // an incomplete listing is not shown; the service's answer replaces it
    if (!Terminated()) {
        Report(true, true, &FResultItemList, FOffset, FResultItemList.Count());
        FCacheShown = true;
    }
    if (!Terminated() && Now() < lastStamp + FZumoFs->CacheMinTime()) {
        Report(true, true, nullptr, FOffset, FResultItemList.Count());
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
    if (FWriteCache)
        FZumoFs->WriteCache(FParentItem.get(), answer, FOffset, showHidden);
    FResultItemList.clear();
    int total = ParseZumoFolderPage(answer, *FParentItem, Now(), FResultItemList);
    // A first page without items cannot size the further pages, so none are read; the total
    // then says what the receiver gets, so that it does not wait for pages that never come.
    if (FOffset == 0 && FResultItemList.empty())
        total = 0;
    if (!Terminated() && !same)
        Report(true, false, &FResultItemList, FOffset, total);
    FReturnValue = 0;
    if (FOffset == 0 && !Terminated() && !FCancel) {
        if (FResultItemList.Count() < total)
            ReadFurtherPages(total, same);
        else if (same && !Terminated())
            Report(true, false, nullptr, 0, total);
    }
}

void TZumoReadDirThread::ReadFurtherPages(int ATotal, bool ASameCache) {
    const int pageSize = FResultItemList.Count();
    if (pageSize <= 0)
        return;
    if (ASameCache)
        ReadPagesSameCache(ATotal, pageSize);
    else if (FNoThread)
        ReadPagesWaited(ATotal, pageSize);
    else
        ReadPagesDetached(ATotal, pageSize);
}

TZumoReadDirThread::TPageThreads TZumoReadDirThread::StartWatchedPages(int ATotal, int APageSize,
                                                                       bool AStopWhenTerminated) {
    TPageThreads pages;
    // ceil(total / page size) threads for pages 1, 2, ...
    qint64 remaining = ATotal;
    for (int page = 1; remaining > 0; ++page, remaining -= APageSize) {
        if (AStopWhenTerminated && Terminated())
            break;
        pages.emplace_back(new TZumoReadDirThread(this, page, FUseCache, false, true));
        pages.back()->FOnReadDirectory = nullptr;
        pages.back()->FWatcher = this;
        pages.back()->StartThread(priority());
    }
    return pages;
}

void TZumoReadDirThread::ReadPagesDetached(int ATotal, int APageSize) {
    qint64 remaining = ATotal;
    for (int page = 1; remaining > 0 && !Terminated(); ++page, remaining -= APageSize) {
        // Each reports its own page and deletes itself; this thread does not wait for them.
        auto* thread = new TZumoReadDirThread(this, page, false, true, true);
        if (!thread->StartThread())
            delete thread;
    }
}

void TZumoReadDirThread::ReadPagesWaited(int ATotal, int APageSize) {
    TPageThreads pages = StartWatchedPages(ATotal, APageSize, false);
    bool failed = false;
    while (!pages.empty() && WaitForPages(kPageWatchMs)) {
        for (size_t i = pages.size(); i-- > 0;) {
            TZumoReadDirThread* page = pages[i].get();
            if (!page->EndOfThread())
                continue;
            failed = failed || page->ReturnValue() != 0;
            FResultItemList.TakeList(page->FResultItemList);
            pages.erase(pages.begin() + qsizetype(i));
        }
    }
    // A page that failed, or was not collected because the read was ended, leaves the listing
    // incomplete: the creator must not take it for the whole folder.
    if (failed || !pages.empty())
        FReturnValue = 2;
}

void TZumoReadDirThread::ReadPagesSameCache(int ATotal, int APageSize) {
    TPageThreads pages = StartWatchedPages(ATotal, APageSize, true);
    bool changed = false;
    bool passAgain = false;
    while (!pages.empty() && !FCancel && !Terminated()) {
        if (!passAgain && !WaitForPages(kPageWatchMs))
            break;
        const bool changedBefore = changed;
        const bool allEnded = WatchSameCachePages(pages, ATotal, changed);
        // Pages passed over before the first change are reported at once.
        passAgain = changed && !changedBefore;
        if (allEnded && !changed)
            break;
    }
    pages.clear();
    if (!changed && !Terminated() && !FCancel)
        Report(true, false, nullptr, 0, ATotal);
}

bool TZumoReadDirThread::WatchSameCachePages(TPageThreads& APages, int ATotal, bool& varChanged) {
    bool allEnded = true;
    for (size_t i = APages.size(); i-- > 0;) {
        TZumoReadDirThread* page = APages[i].get();
        if (!page->EndOfThread()) {
            allEnded = false;
            continue;
        }
        // Unchanged pages stay unreported until some page differs from its cache.
        if (!varChanged && page->ResultSameCache())
            continue;
        if (!varChanged) {
            varChanged = true;
            Report(true, false, &FResultItemList, 0, ATotal);
        }
        // A page that could not be read is reported as the page thread itself would have.
        const bool ok = page->ReturnValue() == 0;
        Report(ok, false, ok ? &page->FResultItemList : nullptr, page->FOffset, ok ? ATotal : 0);
        APages.erase(APages.begin() + qsizetype(i));
        if (FCancel || Terminated())
            return false;
    }
    return allEnded;
}
