#pragma once
// Sign-ins: their slow password hashing runs on threads of its own, a bounded number at a time,
// so that a flood of them cannot hold up other requests; and an address whose sign-ins keep
// failing waits longer before each next one is looked at.
#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace zumoserver {

class Store;

class LoginGate {
public:
    // `threads` hash at once; `maxWaiting` more may wait for them, further ones are refused.
    LoginGate(int threads, int maxWaiting);
    ~LoginGate();
    LoginGate(const LoginGate&) = delete;
    LoginGate& operator=(const LoginGate&) = delete;

    // How long a sign-in from `address` waits before it is looked at (0 for a good record).
    std::chrono::milliseconds delayFor(const std::string& address);
    // Records how a sign-in from `address` ended: a failure lengthens its next delay, a success
    // clears the record. Not on a network thread: a shared store is written.
    void noteResult(const std::string& address, bool succeeded);
    // Counts failures in `store` too, with those of the other processes on it: an address
    // then gets, with its next failure here, the delay of all its failures everywhere.
    void share(Store* store) { shared_ = store; }

    // Takes a place for a sign-in to be hashed; false when too many are waiting already.
    bool enter();
    void leave();
    boost::asio::thread_pool& pool() { return pool_; }

private:
    struct Record {
        int failures = 0;
        std::chrono::steady_clock::time_point last;
    };
    void forgetOldLocked(std::chrono::steady_clock::time_point now);

    std::mutex mutex_;
    std::unordered_map<std::string, Record> records_;
    int inside_ = 0;
    Store* shared_ = nullptr;
    const int limit_;
    boost::asio::thread_pool pool_;
};

} // namespace zumoserver
