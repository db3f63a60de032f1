/*
 * Disposals wait in one queue under a mutex. Each call starts a pool task that drains the whole
 * queue, so a later task may find it already emptied by an earlier one.
 */
#include "client/DisposeBeside.h"

#include <QThreadPool>
#include <deque>
#include <malloc.h>
#include <mutex>

namespace {

std::mutex GDisposalsMutex;
std::deque<std::function<void()>> GDisposals;

// Runs every disposal queued so far, outside the lock.
void RunDisposals() {
    std::deque<std::function<void()>> taken;
    {
        std::lock_guard lock(GDisposalsMutex);
        taken.swap(GDisposals);
    }
    // The queue was emptied by a task started for an earlier call.
    if (taken.empty())
        return;
    for (std::function<void()>& dispose : taken)
        dispose();
}

} // namespace

void DisposeBesideQueued(std::function<void()> ADispose) {
    {
        std::lock_guard lock(GDisposalsMutex);
        GDisposals.push_back(std::move(ADispose));
    }
    QThreadPool::globalInstance()->start([] { RunDisposals(); });
}

void GiveBackFreedMemory() {
    QThreadPool::globalInstance()->start([] { ::malloc_trim(0); });
}
