#include "client/CurlPool.h"

#include "client/WebRequest.h"

#include <algorithm>
#include <curl/curl.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Idle sessions kept; beyond that the one used longest ago closes its connections and goes.
constexpr size_t kIdleSessions = 8;

struct TPool {
    std::mutex Mutex;
    std::vector<std::unique_ptr<TCurlSession>> Idle;
};

TPool& Pool() {
    // Never destroyed: sessions may be returned while the process ends.
    static TPool* pool = new TPool;
    return *pool;
}

} // namespace

TCurlSession::TCurlSession(const QByteArray& ATrust)
    : FTrust(ATrust), FMulti(curl_multi_init()), FEasy(NewCurlHandle()) {
    Prepare();
}

TCurlSession::~TCurlSession() {
    if (FMulti)
        curl_multi_cleanup(FMulti); // closes the kept connections (through OnSocketClose)
    if (FEasy)
        curl_easy_cleanup(FEasy);
}

void TCurlSession::Prepare() {
    if (!FEasy)
        return;
    curl_easy_setopt(FEasy, CURLOPT_SOCKOPTFUNCTION, &TCurlSession::OnSocketOpened);
    curl_easy_setopt(FEasy, CURLOPT_SOCKOPTDATA, this);
    curl_easy_setopt(FEasy, CURLOPT_CLOSESOCKETFUNCTION, &TCurlSession::OnSocketClose);
    curl_easy_setopt(FEasy, CURLOPT_CLOSESOCKETDATA, this);
}

int TCurlSession::OnSocketOpened(void* ASelf, int AFd, int APurpose) {
    if (APurpose == CURLSOCKTYPE_IPCXN)
        static_cast<TCurlSession*>(ASelf)->FSockets.push_back(AFd);
    return CURL_SOCKOPT_OK;
}

int TCurlSession::OnSocketClose(void* ASelf, int AFd) {
    std::erase(static_cast<TCurlSession*>(ASelf)->FSockets, AFd);
    return ::close(AFd);
}

int TCurlSession::ActiveSocket() const {
    if (FSockets.size() == 1)
        return FSockets.front();
    long localPort = 0;
    if (!FEasy || curl_easy_getinfo(FEasy, CURLINFO_LOCAL_PORT, &localPort) != CURLE_OK ||
        localPort <= 0)
        return -1;
    for (const int fd : FSockets) {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            continue;
        const int port = address.ss_family == AF_INET6
                             ? ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port)
                             : ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
        if (port == localPort)
            return fd;
    }
    return -1;
}

void TCurlSessionReturn::operator()(TCurlSession* ASession) const {
    std::unique_ptr<TCurlSession> session(ASession);
    if (!session || !session->IsValid())
        return;
    // Options (callbacks and their data among them) are the last request's: they go, the
    // connections stay.
    curl_easy_reset(session->Easy());
    session->Prepare();
    TPool& pool = Pool();
    std::unique_ptr<TCurlSession> oldest; // closed after the lock is given up
    const std::lock_guard lock(pool.Mutex);
    // The session used longest ago makes room, not this one: a pool full of sessions of an
    // earlier CA setting, which no call takes any more, would otherwise close every connection
    // made under the current one.
    if (pool.Idle.size() >= kIdleSessions) {
        oldest = std::move(pool.Idle.front());
        pool.Idle.erase(pool.Idle.begin());
    }
    pool.Idle.push_back(std::move(session));
}

TCurlLease BorrowCurlSession(const QByteArray& ATrust) {
    TPool& pool = Pool();
    {
        const std::lock_guard lock(pool.Mutex);
        for (auto it = pool.Idle.rbegin(); it != pool.Idle.rend(); ++it) {
            if ((*it)->Trust() != ATrust)
                continue;
            TCurlLease lease(it->release());
            pool.Idle.erase(std::next(it).base());
            return lease;
        }
    }
    TCurlLease lease(new TCurlSession(ATrust));
    if (!lease->IsValid())
        lease.reset();
    return lease;
}
