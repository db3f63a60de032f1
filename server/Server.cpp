#include "server/Server.h"

#include "server/Certificate.h"
#include "server/CopyJobs.h"
#include "server/Demo.h"
#include "server/Secrets.h"
#include "server/Session.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cerrno>
#include <charconv>
#include <ctime>
#include <iostream>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zumoserver {

namespace net = boost::asio;
using tcp = net::ip::tcp;

void RequestLog::write(const std::string& remote, const std::string& method,
                       const std::string& target, int status, int64_t bytes, int64_t elapsedMs) {
    // The time stamp changes once a second: each thread formats it then only.
    thread_local std::time_t stampTime = -1;
    thread_local char stamp[32] = {};
    const std::time_t now = std::time(nullptr);
    if (now != stampTime) {
        std::tm utc{};
        gmtime_r(&now, &utc);
        std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
        stampTime = now;
    }
    // One write for the whole line: the standard error stream is unbuffered, so each piece
    // written to it would be a system call of its own.
    std::string line;
    line.reserve(64 + remote.size() + method.size() + target.size());
    auto number = [&line](int64_t value) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        line.append(digits, end);
    };
    line.append(stamp).append(1, ' ').append(remote).append(1, ' ').append(method);
    line.append(1, ' ').append(target).append(1, ' ');
    number(status);
    line += ' ';
    number(bytes);
    line += ' ';
    number(elapsedMs);
    line += "ms\n";
    std::lock_guard lock(mutex_);
    std::cerr.write(line.data(), static_cast<std::streamsize>(line.size()));
}

namespace {

bool makeDirs(const std::string& path) {
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos == path.size() || path[pos] == '/') {
            const std::string part = path.substr(0, pos);
            if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
                return false;
        }
    }
    return true;
}

// TLS 1.2 and later with ephemeral key exchange and authenticated encryption only: CBC suites
// keep falling to padding-oracle and timing attacks. TLS 1.3 suites are all of this kind; they
// are named anyway, so that a system-wide OpenSSL configuration cannot widen the set.
bool restrictTls(SSL_CTX* ctx) {
    static const char* const tls12 = "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
                                     "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
                                     "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";
    static const char* const tls13 =
        "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256";
    return SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) == 1 &&
           SSL_CTX_set_cipher_list(ctx, tls12) == 1 && SSL_CTX_set_ciphersuites(ctx, tls13) == 1;
}

// The connections to allow: as asked, but leaving descriptors for the database, upload files
// and splice pipes (up to four for a connection with an upload under way). The soft limit on
// descriptors is raised to the hard one first.
int connectionLimit(int asked) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return asked;
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        ::getrlimit(RLIMIT_NOFILE, &limit);
    }
    const auto byDescriptors = static_cast<int64_t>(std::min<rlim_t>(limit.rlim_cur, 1 << 24));
    return static_cast<int>(std::clamp<int64_t>((byDescriptors - 64) / 4, 1, asked));
}

} // namespace

struct Server::Impl {
    ServerOptions options;
    std::string certPath, keyPath;
    std::unique_ptr<Store> store;
    std::unique_ptr<BlobStore> blobs;
    Faults faults;
    std::unique_ptr<CopyJobs> jobs;
    std::unique_ptr<ContentService> content;
    std::unique_ptr<Api> api;
    RequestLog log;
    std::string controlSecret;
    std::atomic<int> connections{0};
    // One thread hashes (a slow hash takes a core while it runs): the other cores stay free
    // for everything else however many sign-ins arrive.
    LoginGate logins{1, 8};
    net::ssl::context tls{net::ssl::context::tls_server};
    // One event loop for each network thread, each run by its thread alone: a connection lives
    // on one of them from start to end, so its handlers never hand it to another thread (with
    // one loop shared by all threads every request woke a second thread and went through a
    // strand). Declared before the worker pool so that the pool (whose tasks hold sessions)
    // goes first.
    std::vector<std::unique_ptr<net::io_context>> loops;
    size_t nextLoop = 0;
    std::unique_ptr<net::thread_pool> workers;

    explicit Impl(ServerOptions o) : options(std::move(o)), faults(options.faults) {}
};

Server::Server(ServerOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

Server::~Server() {
    if (impl_->jobs)
        impl_->jobs->stop();
}

bool Server::prepare(std::string& error) {
    Impl& s = *impl_;
    if (s.options.dataDir.empty())
        s.options.dataDir = defaultDataDir();
    // Private to the user even when it existed before with a wider mode: it holds the
    // database, the key and every file body.
    if (!makeDirs(s.options.dataDir) || ::chmod(s.options.dataDir.c_str(), 0700) != 0) {
        error = "cannot create the data folder " + s.options.dataDir + " (private to its owner)";
        return false;
    }
    s.certPath = s.options.certFile.empty() ? s.options.dataDir + "/cert.pem" : s.options.certFile;
    s.keyPath = s.options.keyFile.empty() ? s.options.dataDir + "/key.pem" : s.options.keyFile;
    // A certificate given on the command line is the owner's to renew; only our own is replaced.
    if (s.options.certFile.empty()) {
        const std::string reason = certificateRenewalReason(s.certPath, s.keyPath);
        if (!reason.empty()) {
            std::cout << "making a new certificate: " << reason << std::endl;
            if (!createSelfSignedCertificate(s.certPath, s.keyPath, error))
                return false;
        }
    }
    if (!restrictTls(s.tls.native_handle())) {
        error = "cannot restrict the TLS versions and cipher suites";
        return false;
    }
    try {
        s.tls.set_options(net::ssl::context::default_workarounds | net::ssl::context::no_sslv2 |
                          net::ssl::context::no_sslv3 | net::ssl::context::no_tlsv1 |
                          net::ssl::context::no_tlsv1_1);
        s.tls.use_certificate_chain_file(s.certPath);
        s.tls.use_private_key_file(s.keyPath, net::ssl::context::pem);
        s.store =
            openStore(s.options.database, s.options.dataDir, s.options.sessionIdleSeconds * 1000);
        for (const std::string& line : s.store->repairTree())
            std::cout << "repaired the folder tree: " << line << std::endl;
        s.blobs =
            std::make_unique<FolderBlobStore>(s.options.dataDir + "/blobs", s.store->shared());
        s.jobs =
            std::make_unique<CopyJobs>(*s.store, *s.blobs, s.faults, s.options.maxCopiesPerUser);
        s.jobs->removeLeftovers();
        s.content = std::make_unique<ContentService>(*s.store, *s.blobs);
        // With a shared database other processes may be uploading into the same folder: only
        // files left long enough that no upload can still be under way go.
        const int64_t leftoverAge = s.options.database.empty() ? 0 : 3600;
        const auto uploads = s.content->repairUploads(leftoverAge);
        if (uploads.resized)
            std::cout << "recorded the size of " << uploads.resized
                      << " bodies put in place by unfinished uploads" << std::endl;
        if (uploads.removed)
            std::cout << "removed " << uploads.removed << " unfinished uploads" << std::endl;
        if (s.store->shared())
            s.logins.share(s.store.get());
        s.api = std::make_unique<Api>(*s.store, *s.blobs, *s.jobs);
        if (s.options.demo)
            createDemoData(*s.store, *s.blobs, *s.content, s.options);
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    return true;
}

namespace {

// A timer due within the second, set again each time it is: a loop's earliest deadline stays
// this one, ahead of the connections' deadlines (seconds to minutes away). A deadline that
// became the earliest would cost a system call to set the kernel's timer, and each request sets
// two; the beat costs one wake-up a second.
void beat(net::steady_timer& timer) {
    timer.expires_after(std::chrono::seconds(1));
    timer.async_wait([&timer](boost::system::error_code ec) {
        if (!ec)
            beat(timer);
    });
}

} // namespace

int Server::run() {
    Impl& s = *impl_;
    boost::system::error_code ec;
    const auto address = net::ip::make_address(s.options.bindAddress, ec);
    if (ec) {
        std::cerr << "zumoserver: bad bind address " << s.options.bindAddress << std::endl;
        return 2;
    }
    for (int i = 0; i < std::max(1, s.options.threads); ++i)
        s.loops.push_back(std::make_unique<net::io_context>(1));
    net::io_context& main = *s.loops.front();
    tcp::acceptor acceptor(main);
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(s.options.port));
    acceptor.open(endpoint.protocol(), ec);
    if (!ec)
        acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec)
        acceptor.bind(endpoint, ec);
    if (!ec)
        acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        std::cerr << "zumoserver: cannot listen on " << s.options.bindAddress << ":"
                  << s.options.port << ": " << ec.message() << std::endl;
        return 1;
    }
    const auto port = acceptor.local_endpoint().port();
    const std::string host =
        address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();

    s.workers = std::make_unique<net::thread_pool>(std::max(2, s.options.threads));
    ServerContext ctx{s.options, *s.api, *s.content,      *s.blobs,      s.faults, *s.workers,
                      s.tls,     s.log,  s.controlSecret, s.connections, s.logins};

    const int maxConnections = connectionLimit(s.options.maxConnections);
    net::steady_timer acceptPause(main);
    auto pause = std::chrono::milliseconds(0);
    std::function<void()> accept = [&] {
        // Connections go to the loops in turn.
        net::io_context& loop = *s.loops[s.nextLoop++ % s.loops.size()];
        acceptor.async_accept(loop, [&](boost::system::error_code aec, tcp::socket socket) {
            if (aec == net::error::operation_aborted)
                return;
            if (aec) {
                // Out of descriptors or memory: the connection waits in the queue, and
                // trying again at once would spin. Wait a little longer each time.
                pause = std::clamp(pause * 2, std::chrono::milliseconds(10),
                                   std::chrono::milliseconds(1000));
                acceptPause.expires_after(pause);
                return acceptPause.async_wait([&](boost::system::error_code ec) {
                    if (!ec)
                        accept();
                });
            }
            pause = std::chrono::milliseconds(0);
            // Every answer is complete when it is written: holding its last piece back until
            // the client acknowledges the one before (Nagle) costs a kept-alive client a
            // delayed acknowledgement, some 40 ms, per answer.
            boost::system::error_code noDelay;
            socket.set_option(tcp::no_delay(true), noDelay);
            // Over the limit a connection is closed at once rather than left waiting.
            if (s.connections.load() < maxConnections)
                serveConnection(ctx, std::move(socket));
            accept();
        });
    };
    accept();

    // Every loop but the first has nothing to wait for between connections.
    std::vector<net::executor_work_guard<net::io_context::executor_type>> keepRunning;
    std::vector<std::unique_ptr<net::steady_timer>> beats;
    for (auto& loop : s.loops) {
        keepRunning.push_back(net::make_work_guard(*loop));
        beats.push_back(std::make_unique<net::steady_timer>(*loop));
        beat(*beats.back());
    }
    net::signal_set signals(main, SIGINT, SIGTERM);
    signals.async_wait([&](boost::system::error_code, int) {
        boost::system::error_code ignored;
        acceptor.close(ignored);
        for (auto& loop : s.loops)
            loop->stop();
    });

    // Any web page in a local browser can reach a loopback port; only the one who started the
    // service can read this secret.
    if (s.options.control) {
        s.controlSecret = randomHex(16);
        std::cout << "control secret: " << s.controlSecret << std::endl;
    }
    std::cout << "zumoserver listening on " << host << ":" << port << std::endl;
    if (s.options.demo)
        // Only the well-known default is shown: a password given in a file or the environment
        // stays out of logs.
        std::cout << "demo account: " << s.options.demoEmail << " password: "
                  << (s.options.demoPassword == ServerOptions{}.demoPassword
                          ? s.options.demoPassword
                          : std::string("(as given)"))
                  << std::endl;
    std::cout << "certificate: " << s.certPath << std::endl;

    std::vector<std::thread> threads;
    for (size_t i = 1; i < s.loops.size(); ++i)
        threads.emplace_back([&loop = *s.loops[i]] { loop.run(); });
    main.run();
    for (auto& t : threads)
        t.join();
    s.jobs->stop();
    s.workers->join();
    s.logins.pool().join(); // its tasks refer to this function's context
    std::cerr << "zumoserver stopped" << std::endl;
    return 0;
}

} // namespace zumoserver
