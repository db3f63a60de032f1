/*
 * Keeps the set of live workers under one mutex, with a condition variable that Remove signals.
 * Destruction sets FClosing, so a worker added during shutdown is terminated at once. It then
 * terminates every listed worker and waits without limit until the set is empty.
 */
#include "client/ZumoWorkerRegistry.h"

#include <chrono>

TZumoWorkerRegistry::~TZumoWorkerRegistry() {
    {
        std::lock_guard lock(FMutex);
        FClosing = true;
    }
    // FClosing is set beforehand, so a worker adding itself after this loop is still terminated by
    // Add.
    TerminateAll();
    WaitForAll(-1);
}

int TZumoWorkerRegistry::Count() const {
    std::lock_guard lock(FMutex);
    return int(FWorkers.size());
}

bool TZumoWorkerRegistry::WaitForAll(int AMsecs) {
    std::unique_lock lock(FMutex);
    if (AMsecs < 0) {
        FChanged.wait(lock, [this] { return FWorkers.empty(); });
        return true;
    }
    // Returns false if workers remain when AMsecs runs out.
    return FChanged.wait_for(lock, std::chrono::milliseconds(AMsecs),
                             [this] { return FWorkers.empty(); });
}

void TZumoWorkerRegistry::TerminateAll() {
    std::lock_guard lock(FMutex);
    for (TZumoWorker* worker : FWorkers)
        worker->Terminate();
}

void TZumoWorkerRegistry::Add(TZumoWorker* AWorker) {
    std::lock_guard lock(FMutex);
    FWorkers.insert(AWorker);
    if (FClosing)
        AWorker->Terminate();
}

void TZumoWorkerRegistry::Remove(TZumoWorker* AWorker) {
    std::lock_guard lock(FMutex);
    FWorkers.erase(AWorker);
    FChanged.notify_all();
}
