/*
 * Keeps one set of helper threads for the whole process, made on first use and joined when the
 * static is destroyed. Helpers sleep on FWake until a caller opens slots. The caller publishes a
 * task pointer and a slot count under FMutex, runs the task itself, then closes the slots and
 * waits until every helper that took one has finished. Only then is the pointer cleared, so a
 * helper never calls a task whose caller has returned.
 */
#include "imaging/HelperThreads.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace zumoimaging {
namespace {

class THelpers {
public:
    explicit THelpers(int ACount) {
        for (int i = 0; i < ACount; ++i)
            FThreads.emplace_back([this] { Loop(); });
    }
    ~THelpers() {
        {
            const std::lock_guard lock(FMutex);
            FStop = true;
        }
        FWake.notify_all();
        for (std::thread& thread : FThreads)
            thread.join();
    }
    int Count() const { return int(FThreads.size()); }

    void Run(const std::function<void()>& ATask, int AHelpers) {
        // A caller that finds the helpers taken does not queue for them; it runs its task alone.
        const std::unique_lock caller(FCallerMutex, std::try_to_lock);
        if (!caller.owns_lock() || AHelpers <= 0) {
            ATask();
            return;
        }
        {
            const std::lock_guard lock(FMutex);
            FTask = &ATask;
            // Slots cap how many helpers join: with AHelpers 20 and 7 threads, 7 slots open.
            FOpenSlots = std::min(AHelpers, Count());
        }
        FWake.notify_all();
        ATask();
        std::unique_lock lock(FMutex);
        FOpenSlots = 0; // late helpers stay out
        // Only helpers that already took a slot are counted in FRunning, so this wait ends once
        // they finish; ATask stays alive until Run returns.
        FIdle.wait(lock, [this] { return FRunning == 0; });
        FTask = nullptr;
    }

private:
    void Loop() {
        std::unique_lock lock(FMutex);
        for (;;) {
            FWake.wait(lock, [this] { return FStop || FOpenSlots > 0; });
            if (FStop)
                return;
            // Taking a slot and counting the run happen under the same lock Run uses to close the
            // slots, so Run's wait sees every helper that got in.
            --FOpenSlots;
            ++FRunning;
            // Copied before unlocking, because Run clears FTask under the lock after the wait.
            const std::function<void()>* task = FTask;
            lock.unlock();
            (*task)();
            lock.lock();
            if (--FRunning == 0)
                FIdle.notify_all();
        }
    }

    std::mutex FCallerMutex; // one caller at a time has the helpers
    std::mutex FMutex;       // the fields below
    std::condition_variable FWake;
    std::condition_variable FIdle;
    const std::function<void()>* FTask = nullptr;
    int FOpenSlots = 0;
    int FRunning = 0;
    bool FStop = false;
    std::vector<std::thread> FThreads;
};

THelpers& Helpers() {
    // hardware_concurrency may report 0, giving -1, clamped to 0 helpers; every Run then runs
    // alone. With 8 it gives 7.
    static THelpers helpers(std::clamp(int(std::thread::hardware_concurrency()) - 1, 0, 15));
    return helpers;
}

} // namespace

int HelperCount() {
    return Helpers().Count();
}

void RunWithHelpers(const std::function<void()>& ATask, int AHelpers) {
    Helpers().Run(ATask, AHelpers);
}

} // namespace zumoimaging
