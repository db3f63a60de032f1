#include "client/ZumoPagedKeys.h"

#include <system_error>

TZumoPagedKeys::~TZumoPagedKeys() {
    {
        std::lock_guard lock(FMutex);
        FClosed = true;
        FNext = FPages.size();
    }
    FWake.notify_all();
    if (FThread.joinable())
        FThread.join();
}

void TZumoPagedKeys::KeyPage(TPage& APage) const {
    for (const TZumoItem* item : APage.Items)
        if (item)
            APage.Keys.Add(*item);
}

TZumoPagedKeys::TPage* TZumoPagedKeys::TakePage() {
    return FNext < FPages.size() ? &FPages[FNext++] : nullptr;
}

void TZumoPagedKeys::KeyBeside() {
    std::unique_lock lock(FMutex);
    for (;;) {
        FWake.wait(lock, [this] { return FNext < FPages.size() || FClosed; });
        TPage* page = TakePage();
        if (!page)
            return;
        lock.unlock();
        KeyPage(*page);
        lock.lock();
    }
}

void TZumoPagedKeys::AddPage(std::vector<const TZumoItem*> AItems) {
    FCount += AItems.size();
    size_t pages = 0;
    {
        std::lock_guard lock(FMutex);
        FPages.push_back(TPage{std::move(AItems), TZumoSortKeys(FKind)});
        pages = FPages.size();
    }
    FWake.notify_one();
    // A list of one page is keyed by Finish(): a thread pays only once there is a page to key
    // while the next is read.
    if (FThread.joinable() || pages < 2)
        return;
    try {
        FThread = std::thread([this] { KeyBeside(); });
    } catch (const std::system_error&) {
        // No thread to be had: the pages are keyed by Finish().
    }
}

TZumoSortKeys TZumoPagedKeys::Finish() {
    {
        std::lock_guard lock(FMutex);
        FClosed = true;
    }
    FWake.notify_all();
    // The pages still queued are keyed here, beside the one the other thread may be keying.
    for (;;) {
        TPage* page = nullptr;
        {
            std::lock_guard lock(FMutex);
            page = TakePage();
        }
        if (!page)
            break;
        KeyPage(*page);
    }
    if (FThread.joinable())
        FThread.join();
    TZumoSortKeys keys(FKind);
    keys.Restart(FKind, FCount); // room for all, taken with the first page
    for (TPage& page : FPages)
        keys.Append(&page.Keys);
    FPages.clear();
    return keys;
}
