/*
 * Keeps the test fault settings behind a mutex and counts requests of each kind in atomics to
 * decide whether a fault hits. Each check copies the settings under the lock, then advances its
 * own counter outside it. A fault set to every Kth request therefore hits call K, 2K and so on
 * since the last set. fromParams turns control parameters into settings with range checks, and
 * toJson writes them back.
 */
#include "server/Faults.h"

#include "server/HttpText.h"

namespace zumoserver {

FaultSettings Faults::settings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

void Faults::set(const FaultSettings& settings) {
    std::lock_guard lock(mutex_);
    settings_ = settings;
    // Counters restart with the new settings, so "every K" counts from the change.
    contentCount_ = 0;
    apiCount_ = 0;
    requestCount_ = 0;
}

bool Faults::hits(std::atomic<int64_t>& counter, int64_t every) {
    // The counter is advanced before the test, so every = 3 hits calls 3, 6 and 9. An every of 1
    // or less hits each call.
    const int64_t n = ++counter;
    return every <= 1 || n % every == 0;
}

std::optional<int64_t> Faults::dropAfterForContent() {
    const FaultSettings s = settings();
    // While the drop fault is off, its counter does not advance. A value of 0 is allowed and drops
    // at once.
    if (s.dropAfterBytes < 0)
        return std::nullopt;
    return hits(contentCount_, s.dropEvery) ? std::optional(s.dropAfterBytes) : std::nullopt;
}

std::optional<int> Faults::statusForApi(std::string_view method) {
    const FaultSettings s = settings();
    // Calls of any other method return early and are not counted, so statusEvery counts only the
    // matching calls.
    if (s.status == 0 || (!s.statusMethod.empty() && method != s.statusMethod))
        return std::nullopt;
    return hits(apiCount_, s.statusEvery) ? std::optional(s.status) : std::nullopt;
}

std::optional<int64_t> Faults::stallForRequest() {
    const FaultSettings s = settings();
    if (s.stallMs <= 0)
        return std::nullopt;
    return hits(requestCount_, s.stallEvery) ? std::optional(s.stallMs) : std::nullopt;
}

int64_t Faults::copyRate() const {
    return settings().copyRate;
}

int64_t Faults::rateLimit() const {
    return settings().rateLimit;
}

std::optional<FaultSettings> Faults::fromParams(const std::map<std::string, std::string>& params,
                                                std::string& error) {
    // Parameters that are not given keep the defaults, which leave every fault off.
    FaultSettings s;
    struct Field {
        const char* name;
        int64_t* target;
        int64_t min;
        int64_t max;
    };
    // status is parsed into an int64 so the table can point at it. Its 0 to 599 range makes the
    // later narrowing to int exact.
    int64_t status = 0;
    const Field fields[] = {
        {"drop_after", &s.dropAfterBytes, -1, INT64_MAX},
        {"drop_every", &s.dropEvery, 1, INT64_MAX},
        {"status", &status, 0, 599},
        {"status_every", &s.statusEvery, 1, INT64_MAX},
        {"stall_ms", &s.stallMs, 0, 600000},
        {"stall_every", &s.stallEvery, 1, INT64_MAX},
        {"copy_rate", &s.copyRate, 0, INT64_MAX},
        {"rate_limit", &s.rateLimit, 0, INT64_MAX},
    };
    // The map is visited in name order, and the first bad parameter in that order is the one
    // reported.
    for (const auto& [name, value] : params) {
        if (name == "status_method") {
            // An API method's name: letters only.
            for (const char c : value)
                if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
                    error = "bad value for " + name;
                    return std::nullopt;
                }
            s.statusMethod = value;
            continue;
        }
        bool known = false;
        for (const Field& field : fields) {
            if (name != field.name)
                continue;
            known = true;
            const auto number = parseInt64(value);
            // For example, drop_every=0 is refused by its minimum of 1, and stall_ms may be at
            // most 600,000 ms.
            if (!number || *number < field.min || *number > field.max) {
                error = "bad value for " + name;
                return std::nullopt;
            }
            *field.target = *number;
        }
        if (!known) {
            error = "unknown fault " + name;
            return std::nullopt;
        }
    }
    // Values from 1 to 99 are refused, while 0 still means off.
    if (status != 0 && status < 100) {
        error = "status must be an HTTP status";
        return std::nullopt;
    }
    s.status = static_cast<int>(status);
    return s;
}

std::string Faults::toJson(const FaultSettings& s) {
    // The method name is placed between quotes as it is. fromParams admits only letters for it.
    return "{\"drop_after\":" + std::to_string(s.dropAfterBytes) +
           ",\"drop_every\":" + std::to_string(s.dropEvery) +
           ",\"status\":" + std::to_string(s.status) +
           ",\"status_every\":" + std::to_string(s.statusEvery) + ",\"status_method\":\"" +
           s.statusMethod + "\"" + ",\"stall_ms\":" + std::to_string(s.stallMs) +
           ",\"stall_every\":" + std::to_string(s.stallEvery) +
           ",\"copy_rate\":" + std::to_string(s.copyRate) +
           ",\"rate_limit\":" + std::to_string(s.rateLimit) + "}";
}

} // namespace zumoserver
