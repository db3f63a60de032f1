// The files of a folder transfer: each a worker of its own, small ones several at a time (a small
// file spends most of its time waiting on the service's answers, not moving bytes), a large one
// alone, as the queue runs large transfers. A pause of the folder reaches the files under way,
// and no file starts while it lasts.
#include "client/ZumoReadDirThread.h"
#include "transfer/ZumoInFlight.h"
#include "transfer/ZumoUpDownThread.h"

#include <algorithm>
#include <deque>
#include <thread>

namespace {
// A file up to this size shares the folder transfer's place with others.
constexpr qint64 kSmallFile = qint64(1) << 20;
constexpr size_t kSmallFilesAtOnce = 8;
// Small files handed over beyond those that run: a runner that ends a file takes the next one at
// once rather than waiting for the transfer's thread to hand it one (a thread switch each way for
// every file, most of what a folder of tiny files cost beside the files themselves).
constexpr size_t kSmallFilesAhead = 8;
} // namespace

// A few threads that take the files handed to them in turn and run each as its own thread would.
// There are as many of them as files may run at once; small files handed over beyond that wait
// in the queue for the first runner free.
struct TZumoUpDownThread::TChildRunners {
    std::mutex Mutex;
    std::condition_variable Work;  // a file was handed over, or the runners are to end
    std::condition_variable Ended; // a file's run has ended
    std::deque<TZumoUpDownThread*> Queue;
    bool Stop = false;
    std::vector<std::thread> Threads;

    // Hands AChild over, to be run on one of at least ARunners threads.
    void Run(TZumoUpDownThread* AChild, size_t ARunners) {
        {
            const std::lock_guard lock(Mutex);
            Queue.push_back(AChild);
        }
        Work.notify_one();
        if (Threads.size() < ARunners)
            Threads.emplace_back([this] { Loop(); });
    }
    void Loop() {
        // The files that run here record their placements in one record file, written over.
        zumotransfer::TInFlightSlot records;
        for (;;) {
            TZumoUpDownThread* child = nullptr;
            {
                std::unique_lock lock(Mutex);
                Work.wait(lock, [this] { return Stop || !Queue.empty(); });
                // Every file handed over runs (a cancelled one ends at once): its owner waits
                // for its end.
                if (Queue.empty())
                    return;
                child = Queue.front();
                Queue.pop_front();
            }
            child->run();
            { const std::lock_guard lock(Mutex); }
            Ended.notify_all();
        }
    }
    ~TChildRunners() {
        {
            const std::lock_guard lock(Mutex);
            Stop = true;
        }
        Work.notify_all();
        for (std::thread& thread : Threads)
            thread.join();
    }
};

void TZumoUpDownThread::TEndChildRunners::operator()(TChildRunners* ARunners) const {
    delete ARunners;
}

bool TZumoUpDownThread::EndWakesOwner() const {
    // A folder transfer's file that ended well while the runners still have files enough to
    // take leaves its transfer asleep: the transfer hands files over in turns, woken once the
    // runners' queue is half empty, rather than once for every file. An end that stops the
    // transfer (a failure, a cancel) wakes it at once.
    if (!FOwner || !FOwner->FRunners || State() != ptDone)
        return true;
    const std::lock_guard lock(FOwner->FRunners->Mutex);
    return FOwner->FRunners->Queue.size() <= kSmallFilesAhead / 2;
}

void TZumoUpDownThread::WaitChildRun(const TZumoUpDownThread& AChild) {
    std::unique_lock lock(FRunners->Mutex);
    FRunners->Ended.wait(lock, [&AChild] { return AChild.FRunEnded.load(); });
}

bool TZumoUpDownThread::StartChild(std::unique_ptr<TZumoUpDownThread> AChild, qint64 ASize) {
    const bool small = ASize <= kSmallFile;
    const auto roomFor = [&] {
        if (Paused())
            return false;
        if (FChildren.empty())
            return true;
        return small && FChildren.size() < kSmallFilesAtOnce + kSmallFilesAhead &&
               FChildrenAllSmall;
    };
    if (!WaitForChildren(roomFor))
        return false;
    AChild->FOwner = this;
    if (FStreamType == psDownload)
        AChild->FBiasTime = BiasTime();
    FollowPause(AChild.get());
    if (!FRunners)
        FRunners.reset(new TChildRunners);
    TZumoUpDownThread* child = AChild.get();
    FChildren.push_back(std::move(AChild));
    FRunners->Run(child, std::min(FChildren.size(), kSmallFilesAtOnce));
    FChildrenAllSmall = FChildrenAllSmall && small;
    return true;
}

bool TZumoUpDownThread::EndChildren() {
    return WaitForChildren([this] { return FChildren.empty(); });
}

bool TZumoUpDownThread::WaitForChildren(const std::function<bool()>& ADone) {
    for (;;) {
        qint64 running = 0;
        int sessions = 0;
        for (auto it = FChildren.begin(); it != FChildren.end();) {
            TZumoUpDownThread& child = **it;
            if (IsLiveStreamState(child.State()) && !child.FRunEnded.load()) {
                running += child.DoneSize();
                sessions += child.SessionCount();
                ++it;
                continue;
            }
            WaitChildRun(child);
            child.JoinedRun();
            const TZumoStreamState state = child.State();
            if (state == ptDone)
                FChildrenDone += child.DoneSize();
            else if (!FChildFailed) {
                // The first failure is the transfer's; what runs beside it still ends, and what
                // was handed over but has not begun does not begin.
                FChildFailed = true;
                for (auto& other : FChildren)
                    other->WithdrawIfWaiting();
                if (state == ptCancel)
                    SetState(ptCancel);
                else
                    Fail(child.Failure());
            }
            ForgetPause(&child);
            it = FChildren.erase(it);
        }
        if (FChildren.empty())
            FChildrenAllSmall = true;
        FDoneSize = FChildrenDone + running;
        FSessionCount = sessions;
        if (Terminated()) {
            for (auto& child : FChildren)
                child->Cancel();
            for (auto& child : FChildren) {
                WaitChildRun(*child);
                child->JoinedRun();
            }
            ForgetAllPauses();
            FChildren.clear();
            FSessionCount = 0;
            return false;
        }
        if (FChildFailed && FChildren.empty())
            return false;
        if (!FChildFailed && ADone())
            return true;
        PollSleep(500);
    }
}

bool TZumoUpDownThread::HoldWhilePaused() {
    if (!Paused())
        return !Terminated();
    if (!FFolderWork)
        return WaitWhilePaused();
    return WaitForChildren([this] { return !Paused(); });
}

int TZumoUpDownThread::ReadFolderPausable(const TZumoItem* AFolder, bool AWriteCache,
                                          TZumoItemList& AResult, QString* AFailure) {
    for (;;) {
        if (!HoldWhilePaused()) {
            if (AFailure)
                AFailure->clear();
            return 2;
        }
        const int pauses = FPauses.load();
        const int result = TZumoReadDirThread::ReadWaited(
            FZumoFs, AFolder, AWriteCache, AResult, [this] { return Terminated() || Paused(); },
            AFailure);
        // Cut off by a pause (even one already over): asked again.
        if (result == 0 || Terminated() || FPauses.load() == pauses)
            return result;
    }
}
