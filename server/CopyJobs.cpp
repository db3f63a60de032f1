#include "server/CopyJobs.h"

#include "common/UniqueFd.h"

#include "server/FileCopy.h"
#include "server/Secrets.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zumoserver {

namespace {

constexpr int64_t kChunk = 1 << 20;
constexpr int64_t kKeepFinishedMs = 60 * 60 * 1000;
// Finished copies are kept as a few numbers each; this many at most, the oldest go first.
constexpr size_t kKeepFinishedCount = 10000;
// A copy of this many items or more gives its memory back when it ends (glibc keeps freed memory
// otherwise); smaller ones are not worth walking the heap for.
constexpr size_t kTrimAfterItems = 4096;
// How often a process tells a shared store how its copies are, and how long a process may be
// silent before the others take it for dead.
constexpr auto kSyncEvery = std::chrono::milliseconds(500);
constexpr int kSilentChecksEvery = 4; // rounds
constexpr int64_t kSilentMs = 10000;

using Fd = zumo::TUniqueFd;

} // namespace

CopyJobs::CopyJobs(Store& store, BlobStore& blobs, Faults& faults, int perUser, int threads)
    : store_(store), blobs_(blobs), faults_(faults), perUser_(perUser), shared_(store.shared()),
      owner_(randomHex(8)) {
    for (int i = 0; i < threads; ++i)
        workers_.emplace_back([this] { workerLoop(); });
    if (shared_)
        sync_ = std::thread([this] { syncLoop(); });
}

CopyJobs::~CopyJobs() {
    stop();
}

void CopyJobs::stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ && workers_.empty())
            return;
        stopping_ = true;
        for (auto& [id, job] : jobs_)
            job->cancelRequested = true;
    }
    wake_.notify_all();
    syncWake_.notify_all();
    for (auto& worker : workers_)
        if (worker.joinable())
            worker.join();
    workers_.clear();
    if (sync_.joinable())
        sync_.join();
    // Copies that never started leave nothing behind: they were not inserted yet.
}

void CopyJobs::removeLeftovers() {
    for (const auto& root : store_.detachedRoots())
        blobs_.removeBodies(root.serviceId, store_.removeTree(root.serviceId, root.id));
}

std::string CopyJobs::start(int64_t userId, const Item& source, const std::string& dstServiceId,
                            int64_t dstParentId, int64_t room) {
    if (dstParentId != 0) {
        auto folder = store_.getItem(dstServiceId, dstParentId);
        if (!folder || folder->parentId < 0)
            throw ApiError(404, "not_found", "no such destination folder");
        if (!folder->isDir)
            throw ApiError(400, "not_a_folder", "the destination is not a folder");
    }
    if (source.serviceId == dstServiceId) {
        if (store_.isSameOrAncestor(dstServiceId, source.id, dstParentId))
            throw ApiError(400, "into_itself", "a folder cannot be copied into itself");
        // Replacing the source itself, or a folder that holds it, would lose the source.
        if (auto existing = store_.findChild(dstServiceId, dstParentId, source.name);
            existing && store_.isSameOrAncestor(dstServiceId, existing->id, source.id))
            throw ApiError(409, "name_exists", "the destination holds the source");
    }
    auto tooMany = [&] {
        return ApiError(429, "too_many_copies",
                        "too many copies under way; wait for one to end or cancel one");
    };
    {
        std::lock_guard lock(mutex_);
        if (underWayLocked(userId) >= perUser_)
            throw tooMany();
    }
    auto job = std::make_shared<Job>();
    job->userId = userId;
    job->srcServiceId = source.serviceId;
    auto subtree = store_.subtreeIds(source.serviceId, source.id);
    job->ids = std::move(subtree.ids);
    job->itemCount = job->ids.size();
    job->totalSize = subtree.fileBytes;
    job->dstServiceId = dstServiceId;
    job->dstParentId = dstParentId;
    std::optional<ApiError> refusal;
    if (job->ids.empty())
        refusal = ApiError(404, "not_found", "no such item");
    else if (subtree.fileBytes > room)
        refusal = ApiError(507, "no_space", "the copy does not fit in the destination service");
    job->id = randomHex(16);
    if (!refusal && shared_) {
        // The number comes from the store: detached roots of every process hang under it.
        job->number = store_.recordJob(job->id, userId, subtree.fileBytes, owner_, perUser_);
        if (job->number == 0)
            refusal = tooMany();
    }
    if (!refusal) {
        std::lock_guard lock(mutex_);
        forgetOldJobs();
        if (stopping_)
            refusal = ApiError(503, "stopping", "the service is stopping");
        else if (underWayLocked(userId) >= perUser_)
            refusal = tooMany();
        else {
            if (!shared_)
                job->number = nextNumber_++;
            jobs_[job->id] = job;
            queue_.push_back(job);
        }
    }
    if (refusal) {
        release(*job);
        if (job->number != 0 && shared_)
            store_.finishJob(job->id, static_cast<int>(CopyState::Cancelled), 0);
        throw *refusal;
    }
    wake_.notify_one();
    return job->id;
}

std::optional<CopyProgress> CopyJobs::progress(int64_t userId, const std::string& id) {
    {
        std::lock_guard lock(mutex_);
        auto it = jobs_.find(id);
        if (it != jobs_.end() && it->second->userId == userId) {
            const Job& job = *it->second;
            return CopyProgress{static_cast<CopyState>(job.state.load()), job.totalSize.load(),
                                job.copiedSize.load()};
        }
    }
    if (!shared_)
        return std::nullopt;
    const auto row = store_.jobRow(userId, id); // run by another process
    if (!row)
        return std::nullopt;
    return CopyProgress{static_cast<CopyState>(row->state), row->totalSize, row->copiedSize};
}

std::optional<CopyState> CopyJobs::cancel(int64_t userId, const std::string& id) {
    if (auto before = cancelLocal(userId, id))
        return before;
    if (!shared_)
        return std::nullopt;
    const auto state = store_.cancelJob(userId, id);
    if (!state)
        return std::nullopt;
    return static_cast<CopyState>(*state);
}

std::optional<CopyState> CopyJobs::cancelLocal(int64_t userId, const std::string& id) {
    CopyState before;
    std::shared_ptr<Job> waiting;
    {
        std::lock_guard lock(mutex_);
        auto it = jobs_.find(id);
        if (it == jobs_.end() || it->second->userId != userId)
            return std::nullopt;
        // The state as the request found it: the worker may end the copy right after this.
        before = static_cast<CopyState>(it->second->state.load());
        it->second->cancelRequested = true;
        // One still waiting ends here, rather than holding its list until a worker is free.
        // Off the queue, it is this request's alone.
        const auto queued = std::find(queue_.begin(), queue_.end(), it->second);
        if (queued != queue_.end()) {
            waiting = *queued;
            queue_.erase(queued);
        }
    }
    if (waiting) {
        release(*waiting);
        finish(*waiting, CopyState::Cancelled);
    }
    wake_.notify_all();
    return before;
}

void CopyJobs::forgetOldJobs() {
    const int64_t now = nowMs();
    std::vector<std::pair<int64_t, std::string>> finished; // end time, id
    for (auto it = jobs_.begin(); it != jobs_.end();) {
        const Job& job = *it->second;
        const bool ended = job.state != static_cast<int>(CopyState::Running);
        if (ended && now - job.finishedAtMs > kKeepFinishedMs) {
            it = jobs_.erase(it);
            continue;
        }
        if (ended)
            finished.emplace_back(job.finishedAtMs, job.id);
        ++it;
    }
    if (finished.size() <= kKeepFinishedCount)
        return;
    std::sort(finished.begin(), finished.end());
    for (size_t i = 0; i < finished.size() - kKeepFinishedCount; ++i)
        jobs_.erase(finished[i].second);
}

int CopyJobs::underWayLocked(int64_t userId) const {
    int count = 0;
    for (const auto& [id, job] : jobs_)
        count += job->userId == userId && job->state == static_cast<int>(CopyState::Running);
    return count;
}

void CopyJobs::workerLoop() {
    while (true) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty())
                return;
            job = queue_.front();
            queue_.pop_front();
        }
        CopyState end = CopyState::Cancelled;
        if (!job->cancelRequested) {
            try {
                end = run(*job);
            } catch (const std::exception&) {
                end = CopyState::Failed;
            }
        }
        // Memory goes back before the end is reported, so that who sees the end sees it back.
        release(*job);
        finish(*job, end);
    }
}

void CopyJobs::release(Job& job) {
    std::vector<int64_t>().swap(job.ids); // only the numbers stay for transferProgress
#ifdef __GLIBC__
    if (job.itemCount >= kTrimAfterItems)
        ::malloc_trim(0);
#endif
}

void CopyJobs::finish(Job& job, CopyState state) {
    if (shared_) {
        try {
            store_.finishJob(job.id, static_cast<int>(state), job.copiedSize);
        } catch (const std::exception&) {
            // Not recorded: the others fail it once this process is silent.
        }
    }
    std::lock_guard lock(mutex_);
    job.finishedAtMs = nowMs();
    job.state = static_cast<int>(state);
}

void CopyJobs::syncLoop() {
    for (int round = 0;; ++round) {
        {
            std::unique_lock lock(mutex_);
            if (syncWake_.wait_for(lock, kSyncEvery, [this] { return stopping_; }))
                return;
        }
        try {
            syncOnce(round);
        } catch (const std::exception&) {
            // The database is away for now: the next round tries again.
        }
    }
}

void CopyJobs::syncOnce(int round) {
    std::vector<std::pair<std::string, int64_t>> copied;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, job] : jobs_)
            if (job->state == static_cast<int>(CopyState::Running))
                copied.emplace_back(id, job->copiedSize.load());
    }
    for (const std::string& id : store_.syncJobs(owner_, copied)) {
        std::shared_ptr<Job> job;
        {
            std::lock_guard lock(mutex_);
            if (auto it = jobs_.find(id); it != jobs_.end())
                job = it->second;
        }
        if (job)
            cancelLocal(job->userId, id);
    }
    if (round % kSilentChecksEvery == 0 &&
        store_.failSilentJobs(nowMs() - kSilentMs, static_cast<int>(CopyState::Failed)) > 0)
        removeLeftovers(); // what the dead processes' copies had inserted
}

CopyState CopyJobs::run(Job& job) {
    if (!blobs_.ensureServiceDir(job.dstServiceId))
        return CopyState::Failed;
    const auto items =
        store_.insertDetachedCopy(job.srcServiceId, job.ids, job.dstServiceId, -job.number);
    std::vector<int64_t>().swap(job.ids); // the records are all the copy needs from here on
    if (!items || items->empty())
        return CopyState::Failed; // the source changed since the copy was started
    const int64_t rootId = items->front().newId;
    CopyState state = CopyState::Failed;
    std::vector<int64_t> replaced;
    try {
        state = copyBodies(job, *items);
        if (state == CopyState::Done)
            replaced = store_.attachCopy(job.dstServiceId, rootId, job.dstParentId);
    } catch (const std::exception&) {
        state = CopyState::Failed; // e.g. the destination folder went away
    }
    if (state != CopyState::Done) {
        blobs_.removeBodies(job.dstServiceId, store_.removeTree(job.dstServiceId, rootId));
        return state;
    }
    blobs_.removeBodies(job.dstServiceId, replaced);
    return CopyState::Done;
}

CopyState CopyJobs::copyBodies(Job& job, const std::vector<Store::CopiedItem>& items) {
    for (const Store::CopiedItem& item : items) {
        if (item.isDir)
            continue;
        if (job.cancelRequested)
            return CopyState::Cancelled;
        const std::string from = blobs_.bodyPath(job.srcServiceId, item.sourceId);
        const int64_t before = job.copiedSize;
        if (::access(from.c_str(), F_OK) == 0) {
            if (!copyFile(job, from, blobs_.bodyPath(job.dstServiceId, item.newId), true))
                return job.cancelRequested ? CopyState::Cancelled : CopyState::Failed;
        } else if (item.size > 0) {
            return CopyState::Failed; // the source vanished meanwhile
        }
        store_.updateContent(job.dstServiceId, item.newId, job.copiedSize - before, item.mtime);
        if (item.hasPictures) {
            copyFile(job, blobs_.thumbnailPath(job.srcServiceId, item.sourceId),
                     blobs_.thumbnailPath(job.dstServiceId, item.newId), false);
            copyFile(job, blobs_.previewPath(job.srcServiceId, item.sourceId),
                     blobs_.previewPath(job.dstServiceId, item.newId), false);
        }
    }
    return job.cancelRequested ? CopyState::Cancelled : CopyState::Done;
}

bool CopyJobs::copyFile(Job& job, const std::string& from, const std::string& to, bool counted) {
    Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (!in.IsOpen() || ::fstat(in.Get(), &info) != 0)
        return false;
    Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!out.IsOpen())
        return false;
    // Throttled copies move in small steps so that their progress advances smoothly.
    const int64_t rate = counted ? faults_.copyRate() : 0;
    const auto piece =
        static_cast<size_t>(rate > 0 ? std::clamp<int64_t>(rate / 10, 4096, kChunk) : kChunk);
    const auto started = std::chrono::steady_clock::now();
    int64_t reported = 0;
    // Holes stay holes: a sparse body is not written out as zeros (the length is set after).
    const bool copied =
        copySpan(in.Get(), out.Get(), CopySpan{0, 0, info.st_size}, piece, true, [&](int64_t done) {
            if (job.cancelRequested)
                return false;
            if (counted) {
                job.copiedSize += done - reported;
                reported = done;
                waitForRate(job, done, started);
            }
            return !job.cancelRequested;
        });
    return copied && ::ftruncate(out.Get(), info.st_size) == 0;
}

void CopyJobs::waitForRate(Job& job, int64_t bytesSoFar,
                           std::chrono::steady_clock::time_point start) {
    const int64_t rate = faults_.copyRate();
    if (rate <= 0)
        return;
    const auto due = start + std::chrono::milliseconds(bytesSoFar * 1000 / rate);
    std::unique_lock lock(mutex_);
    wake_.wait_until(lock, due, [&] { return job.cancelRequested.load(); });
}

} // namespace zumoserver
