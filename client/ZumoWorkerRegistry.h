#pragma once
// The worker threads of one kind that a client has made and that have not finished their work
// yet (its folder readers, its picture fetches). The client must outlive them: destroying a
// registry (one of the client's last members, so destroyed first) asks each worker to stop and
// waits until all have ended. Any thread may use it.
#include <condition_variable>
#include <mutex>
#include <unordered_set>

// A worker that can be asked to stop: it then ends soon, cutting a running request short.
class TZumoWorker {
public:
    virtual void Terminate() = 0;

protected:
    ~TZumoWorker() = default;
};

class TZumoWorkerRegistry {
public:
    TZumoWorkerRegistry() = default;
    // Terminates the workers and waits for them. An event receiver that waits for the thread
    // destroying the client would wait for ever: receivers must not block on it.
    ~TZumoWorkerRegistry();
    TZumoWorkerRegistry(const TZumoWorkerRegistry&) = delete;
    TZumoWorkerRegistry& operator=(const TZumoWorkerRegistry&) = delete;

    int Count() const;
    // Waits until no worker is left, at most AMsecs (negative: without limit); true when none is.
    bool WaitForAll(int AMsecs);
    // Asks every worker to stop at its next check.
    void TerminateAll();

    // Made by the worker itself: when it is created, and once it no longer touches the client.
    void Add(TZumoWorker* AWorker);
    void Remove(TZumoWorker* AWorker);

private:
    mutable std::mutex FMutex;
    std::condition_variable FChanged;
    std::unordered_set<TZumoWorker*> FWorkers;
    bool FClosing = false; // destroying: a worker added now is told to stop at once
};
