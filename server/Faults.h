#pragma once
// Fault switches for tests: dropped content transfers, injected API statuses, stalled
// answers, a throttle for server-side copies and one for each content transfer. All off by
// default.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace zumoserver {

struct FaultSettings {
    int64_t dropAfterBytes = -1; // <0: off
    int64_t dropEvery = 1;       // every Kth content request
    int status = 0;              // 0: off
    int64_t statusEvery = 1;     // every Kth API call
    std::string statusMethod;    // ... of this method only (empty: of any)
    int64_t stallMs = 0;         // 0: off
    int64_t stallEvery = 1;      // every Kth request
    int64_t copyRate = 0;        // bytes per second of server-side copies; 0: unlimited
    int64_t rateLimit = 0;       // bytes per second of each content transfer; 0: unlimited
};

class Faults {
public:
    explicit Faults(const FaultSettings& initial = {}) : settings_(initial) {}

    FaultSettings settings() const;
    // Replaces all settings and restarts the counters.
    void set(const FaultSettings& settings);

    // Each call counts one request of its kind and tells whether the fault hits it.
    std::optional<int64_t> dropAfterForContent();
    std::optional<int> statusForApi(std::string_view method);
    std::optional<int64_t> stallForRequest();
    int64_t copyRate() const;
    // Counts a request that arrived (before any stall holds it back), and tells how many did.
    void noteRequest() { ++received_; }
    int64_t receivedRequests() const { return received_.load(); }
    // Counts body bytes of uploads read from their connections, and tells how many were.
    void noteBodyBytes(int64_t count) { bodyBytes_ += count; }
    int64_t receivedBodyBytes() const { return bodyBytes_.load(); }
    // Counts body bytes of content downloads written to their connections, and tells how many
    // were.
    void noteSentBytes(int64_t count) { sentBytes_ += count; }
    int64_t sentBodyBytes() const { return sentBytes_.load(); }
    int64_t rateLimit() const;

    // Settings from control-endpoint parameters ("drop_after", "drop_every", "status",
    // "status_every", "status_method", "stall_ms", "stall_every", "copy_rate", "rate_limit");
    // missing ones are off.
    // nullopt with `error` set when a value is not a valid number.
    static std::optional<FaultSettings> fromParams(const std::map<std::string, std::string>& params,
                                                   std::string& error);
    static std::string toJson(const FaultSettings& settings);

private:
    static bool hits(std::atomic<int64_t>& counter, int64_t every);

    mutable std::mutex mutex_;
    FaultSettings settings_;
    std::atomic<int64_t> contentCount_{0};
    std::atomic<int64_t> apiCount_{0};
    std::atomic<int64_t> requestCount_{0};
    std::atomic<int64_t> received_{0};
    std::atomic<int64_t> bodyBytes_{0};
    std::atomic<int64_t> sentBytes_{0};
};

} // namespace zumoserver
