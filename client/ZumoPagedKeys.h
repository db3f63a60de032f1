#pragma once
// The sort keys of a list that arrives page by page, made on a thread beside the one that adds
// the pages (from the second page on): each page is queued and keyed there while the next is
// read. What is still queued when the list ends is keyed by the thread that ends it, which so
// never waits for a thread that gets no core.
#include "client/ZumoSortKeys.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

class TZumoPagedKeys {
public:
    explicit TZumoPagedKeys(TZumoSortKeyKind AKind) : FKind(AKind) {}
    // Waits for the page being keyed beside, if any; pages not keyed yet are dropped.
    ~TZumoPagedKeys();
    TZumoPagedKeys(const TZumoPagedKeys&) = delete;
    TZumoPagedKeys& operator=(const TZumoPagedKeys&) = delete;

    // The list's next items (the null ones get no keys). They must stay as they are until
    // Finish() has returned or this object is gone.
    void AddPage(std::vector<const TZumoItem*> AItems);
    // The keys of every page, in list order, once all are made. Call it once.
    TZumoSortKeys Finish();

    // The items of the pages added (null ones too).
    size_t Count() const { return FCount; }
    TZumoSortKeyKind Kind() const { return FKind; }

private:
    struct TPage {
        std::vector<const TZumoItem*> Items;
        TZumoSortKeys Keys;
    };
    void KeyPage(TPage& APage) const;
    // Keys the queued pages one after another; returns when the list is closed and none is left.
    void KeyBeside();
    // The next page not taken yet, or null; FMutex held.
    TPage* TakePage();

    const TZumoSortKeyKind FKind;
    size_t FCount = 0;
    std::mutex FMutex;
    std::condition_variable FWake;
    std::deque<TPage> FPages; // its elements stay in place as pages are added
    size_t FNext = 0;         // the first page not taken by either thread
    bool FClosed = false;
    std::thread FThread;
};
