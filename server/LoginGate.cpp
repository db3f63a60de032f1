#include "server/LoginGate.h"

#include "server/Store.h"

#include <algorithm>
#include <optional>

namespace zumoserver {

namespace {

// Failures an address may have before its sign-ins are delayed, how long a record is kept
// after its last failure, and how many addresses are kept at most.
constexpr int kFreeFailures = 5;
constexpr auto kForgetAfter = std::chrono::minutes(15);
constexpr size_t kMaxRecords = 10000;
constexpr auto kFirstDelay = std::chrono::milliseconds(250);
constexpr auto kLongestDelay = std::chrono::milliseconds(10000);

} // namespace

LoginGate::LoginGate(int threads, int maxWaiting)
    : limit_(threads + maxWaiting), pool_(static_cast<size_t>(std::max(1, threads))) {}

LoginGate::~LoginGate() {
    pool_.join();
}

std::chrono::milliseconds LoginGate::delayFor(const std::string& address) {
    std::lock_guard lock(mutex_);
    const auto it = records_.find(address);
    if (it == records_.end() || it->second.failures < kFreeFailures)
        return std::chrono::milliseconds(0);
    if (std::chrono::steady_clock::now() - it->second.last > kForgetAfter)
        return std::chrono::milliseconds(0);
    // Doubles with each failure past the free ones.
    const int doublings = std::min(it->second.failures - kFreeFailures, 16);
    return std::min<std::chrono::milliseconds>(kFirstDelay * (int64_t(1) << doublings),
                                               kLongestDelay);
}

void LoginGate::noteResult(const std::string& address, bool succeeded) {
    const auto now = std::chrono::steady_clock::now();
    std::optional<int> everywhere;
    if (shared_) {
        try {
            everywhere = shared_->noteSignIn(
                address, succeeded,
                std::chrono::duration_cast<std::chrono::milliseconds>(kForgetAfter).count());
        } catch (const std::exception&) {
            // The database is away: this process's own count still holds.
        }
    }
    std::lock_guard lock(mutex_);
    if (succeeded) {
        records_.erase(address);
        return;
    }
    if (records_.size() >= kMaxRecords && !records_.count(address))
        forgetOldLocked(now);
    if (records_.size() >= kMaxRecords)
        return; // flooded from everywhere: the pool's bound still holds
    Record& record = records_[address];
    if (now - record.last > kForgetAfter)
        record.failures = 0;
    ++record.failures;
    if (everywhere)
        record.failures = std::max(record.failures, *everywhere);
    record.last = now;
}

void LoginGate::forgetOldLocked(std::chrono::steady_clock::time_point now) {
    for (auto it = records_.begin(); it != records_.end();)
        it = now - it->second.last > kForgetAfter ? records_.erase(it) : std::next(it);
}

bool LoginGate::enter() {
    std::lock_guard lock(mutex_);
    if (inside_ >= limit_)
        return false;
    ++inside_;
    return true;
}

void LoginGate::leave() {
    std::lock_guard lock(mutex_);
    --inside_;
}

} // namespace zumoserver
