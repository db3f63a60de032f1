/*
 * Keeps the set of directory-reading threads still at work, under one mutex. Each thread calls Add
 * when created and Remove when done, and Remove wakes whoever waits in WaitForAll. Destruction
 * first sets FClosing, so a thread added from then on is terminated at once. It then terminates
 * every listed thread and waits without limit for the set to empty.
 */
#include "client/ZumoReadThreadRegistry.h"

#include "client/ZumoReadDirThread.h"

#include <chrono>

TZumoReadThreadRegistry::~TZumoReadThreadRegistry() {
    {
        std::lock_guard lock(FMutex);
        FClosing = true;
    }
    // FClosing is already set, so a thread that adds itself after this loop still gets Terminate
    // from Add.
    TerminateAll();
    WaitForAll(-1);
}

int TZumoReadThreadRegistry::Count() const {
    std::lock_guard lock(FMutex);
    return int(FThreads.size());
}

bool TZumoReadThreadRegistry::WaitForAll(int AMsecs) {
    std::unique_lock lock(FMutex);
    if (AMsecs < 0) {
        // The predicate is checked on each wakeup, so a Remove that leaves other threads listed
        // does not end the wait.
        FChanged.wait(lock, [this] { return FThreads.empty(); });
        return true;
    }
    // Returns the predicate's value at the end, so a timeout with threads left gives false; AMsecs
    // of 0 only checks.
    return FChanged.wait_for(lock, std::chrono::milliseconds(AMsecs),
                             [this] { return FThreads.empty(); });
}

void TZumoReadThreadRegistry::TerminateAll() {
    std::lock_guard lock(FMutex);
    for (TZumoReadDirThread* thread : FThreads)
        thread->Terminate();
}

void TZumoReadThreadRegistry::Add(TZumoReadDirThread* AThread) {
    std::lock_guard lock(FMutex);
    FThreads.insert(AThread);
    if (FClosing)
        AThread->Terminate();
}

void TZumoReadThreadRegistry::Remove(TZumoReadDirThread* AThread) {
    std::lock_guard lock(FMutex);
    FThreads.erase(AThread);
    // notify_all, because several callers may wait at once for the set to empty.
    FChanged.notify_all();
}
