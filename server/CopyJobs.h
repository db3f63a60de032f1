#pragma once
// Server-side copies that run in the background and report their progress by id.
#include "server/BlobStore.h"
#include "server/Faults.h"
#include "server/Model.h"
#include "server/Store.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zumoserver {

enum class CopyState { Running, Done, Failed, Cancelled };

struct CopyProgress {
    CopyState state = CopyState::Running;
    int64_t totalSize = 0;
    int64_t copiedSize = 0;
};

// With a store that several processes share, each copy is recorded there too: any process
// answers its progress and takes its cancellation (the running one learns of it within a
// moment), and the copies of a process that stopped being heard from are failed by the others.
class CopyJobs {
public:
    // At most `perUser` copies of one user are queued or running at a time.
    CopyJobs(Store& store, BlobStore& blobs, Faults& faults, int perUser = 8, int threads = 2);
    ~CopyJobs();
    CopyJobs(const CopyJobs&) = delete;
    CopyJobs& operator=(const CopyJobs&) = delete;

    // Starts a copy of an item (with everything below it) into a folder of a service of the same
    // user (dstParentId 0: the top level). An item of the same name there is replaced when the
    // copy is complete. Returns the progress id; throws ApiError for a refused copy (429 when
    // the user has as many copies under way as allowed).
    // `room` is what the destination service can still take (507 when the copy is larger).
    std::string start(int64_t userId, const Item& source, const std::string& dstServiceId,
                      int64_t dstParentId, int64_t room = INT64_MAX);
    std::optional<CopyProgress> progress(int64_t userId, const std::string& id);
    // Asks a running copy to stop; returns the state it had when asked, nullopt for an unknown id.
    std::optional<CopyState> cancel(int64_t userId, const std::string& id);

    // Cancels everything and waits for the workers (on shutdown).
    void stop();
    // Removes copies that an interrupted earlier run left detached.
    void removeLeftovers();

private:
    struct Job {
        std::string id;
        int64_t userId = 0;
        int64_t number = 0;
        std::string srcServiceId;
        std::vector<int64_t> ids; // what to copy, every folder before its contents
        size_t itemCount = 0;
        std::string dstServiceId;
        int64_t dstParentId = 0;
        std::atomic<int> state{static_cast<int>(CopyState::Running)};
        std::atomic<int64_t> totalSize{0};
        std::atomic<int64_t> copiedSize{0};
        std::atomic<bool> cancelRequested{false};
        int64_t finishedAtMs = 0;
    };

    void workerLoop();
    // The copy itself; returns how it ended, with what it inserted removed unless it is done.
    CopyState run(Job& job);
    CopyState copyBodies(Job& job, const std::vector<Store::CopiedItem>& items);
    // Copies one file; false when cancelled or on an I/O error. Counted copies add to the
    // job's progress and obey the copy rate.
    bool copyFile(Job& job, const std::string& from, const std::string& to, bool counted);
    void waitForRate(Job& job, int64_t bytesSoFar, std::chrono::steady_clock::time_point start);
    // Frees the job's list; memory of a large one goes back to the system at once.
    static void release(Job& job);
    void finish(Job& job, CopyState state);
    void forgetOldJobs();
    int underWayLocked(int64_t userId) const;
    // Asks a copy of this process to stop; its state then, none when it is not here.
    std::optional<CopyState> cancelLocal(int64_t userId, const std::string& id);
    // With a shared store: tells it how far this process's copies are, takes cancellations
    // asked through other processes, and fails the copies of processes that died.
    void syncLoop();
    void syncOnce(int round);

    Store& store_;
    BlobStore& blobs_;
    Faults& faults_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Job>> queue_;
    std::map<std::string, std::shared_ptr<Job>> jobs_;
    int64_t nextNumber_ = 1;
    const int perUser_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
    const bool shared_;
    const std::string owner_; // this process, in the shared store
    std::thread sync_;
    std::condition_variable syncWake_; // apart from wake_, whose one wake-up goes to one worker
};

} // namespace zumoserver
