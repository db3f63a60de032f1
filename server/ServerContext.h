#pragma once
// What every connection shares: options, the API, content access, faults, worker threads.
#include "server/Api.h"
#include "server/Content.h"
#include "server/Faults.h"
#include "server/LoginGate.h"
#include "server/Options.h"

#include <atomic>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <mutex>
#include <string>
#include <utility>

namespace zumoserver {

class RequestLog {
public:
    // One line per request; `target` must already be masked.
    void write(const std::string& remote, const std::string& method, const std::string& target,
               int status, int64_t bytes, int64_t elapsedMs);

private:
    std::mutex mutex_;
};

// Counts a connection for as long as it lives.
class ConnectionSlot {
public:
    explicit ConnectionSlot(std::atomic<int>& count) : count_(&count) { ++*count_; }
    ConnectionSlot(ConnectionSlot&& other) noexcept
        : count_(std::exchange(other.count_, nullptr)) {}
    ConnectionSlot& operator=(ConnectionSlot&&) = delete;
    ~ConnectionSlot() {
        if (count_)
            --*count_;
    }

private:
    std::atomic<int>* count_;
};

struct ServerContext {
    const ServerOptions& options;
    Api& api;
    ContentService& content;
    BlobStore& blobs;
    Faults& faults;
    boost::asio::thread_pool& workers; // blocking work: database, disk, pictures
    boost::asio::ssl::context& tls;
    RequestLog& log;
    const std::string& controlSecret; // what /_control/ requests must carry, with --control
    std::atomic<int>& connections;    // open now
    LoginGate& logins;                // where sign-ins hash their passwords
};

} // namespace zumoserver
