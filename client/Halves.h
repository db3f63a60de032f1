#pragma once
// Work on a large list shared by two threads: the collation of a sort or of its keys, most of
// the time a sort by name takes, then takes half as long.
#include <functional>
#include <future>
#include <system_error>
#include <thread>
#include <vector>

// AWork(from, to) over [0, ACount): from AHalvesFrom items on, in two halves, the second on a
// thread of its own; the results in order (one when the list was done in one piece). AWork may
// run on both threads at once.
template <typename TResult>
std::vector<TResult> InHalves(size_t ACount, size_t AHalvesFrom,
                              const std::function<TResult(size_t AFrom, size_t ATo)>& AWork) {
    const size_t half = ACount / 2;
    std::future<TResult> other;
    if (ACount >= AHalvesFrom && std::thread::hardware_concurrency() > 1) {
        try {
            other = std::async(std::launch::async, [&] { return AWork(half, ACount); });
        } catch (const std::system_error&) {
            // No thread to be had: all on this one.
        }
    }
    std::vector<TResult> results;
    if (!other.valid()) {
        results.push_back(AWork(0, ACount));
        return results;
    }
    {
        // The other half reads what the caller holds: it is waited for whatever happens here.
        struct TWaitAtExit {
            std::future<TResult>& Future;
            ~TWaitAtExit() { Future.wait(); }
        } waitForOther{other};
        results.push_back(AWork(0, half));
    }
    results.push_back(other.get());
    return results;
}
