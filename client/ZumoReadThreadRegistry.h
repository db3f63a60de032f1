#pragma once
// The reading threads a client has made and that have not finished their work yet. The client
// must outlive them: destroying the registry (the client's last member, so destroyed first) asks
// each to stop and waits until all have ended. Any thread may use it.
#include <condition_variable>
#include <mutex>
#include <unordered_set>

class TZumoReadDirThread;

class TZumoReadThreadRegistry {
public:
    TZumoReadThreadRegistry() = default;
    // Terminates the threads and waits for them. An event receiver that waits for the thread
    // destroying the client would wait for ever: receivers must not block on it.
    ~TZumoReadThreadRegistry();
    TZumoReadThreadRegistry(const TZumoReadThreadRegistry&) = delete;
    TZumoReadThreadRegistry& operator=(const TZumoReadThreadRegistry&) = delete;

    int Count() const;
    // Waits until no thread is left, at most AMsecs (negative: without limit); true when none is.
    bool WaitForAll(int AMsecs);
    // Asks every thread to stop at its next check (a running request is cut short).
    void TerminateAll();

    // Made by the thread itself: when it is created, and when its work is over.
    void Add(TZumoReadDirThread* AThread);
    void Remove(TZumoReadDirThread* AThread);

private:
    mutable std::mutex FMutex;
    std::condition_variable FChanged;
    std::unordered_set<TZumoReadDirThread*> FThreads;
    bool FClosing = false; // destroying: a thread added now is told to stop at once
};
