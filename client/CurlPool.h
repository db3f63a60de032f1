#pragma once
// Connections kept alive from one web call to the next, whichever thread makes it. libcurl keeps
// a connection with the handle that opened it (with the multi handle, for a handle run in one),
// so a handle made anew for every call opened a connection for every call, and over TLS made a
// new handshake: a folder of small files paid that per file. A call now borrows a handle pair
// (a multi handle and its easy handle) from a small process-wide pool and gives it back when it
// ends; the pair keeps its idle connections in between.
#include <QByteArray>
#include <memory>
#include <vector>

typedef void CURL;
typedef void CURLM;

class TCurlSession {
public:
    explicit TCurlSession(const QByteArray& ATrust);
    ~TCurlSession();
    TCurlSession(const TCurlSession&) = delete;
    TCurlSession& operator=(const TCurlSession&) = delete;

    bool IsValid() const { return FEasy && FMulti; }
    // The extra certificates its connections were checked against (see BorrowCurlSession).
    const QByteArray& Trust() const { return FTrust; }
    CURL* Easy() const { return FEasy; }
    CURLM* Multi() const { return FMulti; }
    // The socket of the request under way (of several kept connections, the one whose local
    // port libcurl reports for it); -1 when unknown.
    int ActiveSocket() const;
    // Sets the options every request needs again after a reset (the socket callbacks).
    void Prepare();

private:
    static int OnSocketOpened(void* ASelf, int AFd, int APurpose);
    static int OnSocketClose(void* ASelf, int AFd);

    QByteArray FTrust;
    CURLM* FMulti = nullptr;
    CURL* FEasy = nullptr;
    // The sockets of this session's connections now open: libcurl tells their opening and
    // closing through callbacks that every request on the session keeps (a kept connection
    // closes long after the request that opened it).
    std::vector<int> FSockets;
};

struct TCurlSessionReturn {
    void operator()(TCurlSession* ASession) const;
};
using TCurlLease = std::unique_ptr<TCurlSession, TCurlSessionReturn>;

// A session for one request, its options those of a fresh handle (but for the socket
// callbacks); it goes back to the pool when the lease ends. Any thread; null when libcurl
// cannot make one. ATrust names the extra certificates the request trusts (the CA file
// setting): a connection, or a TLS session to resume, checked against other certificates than
// the request's is never handed to it (libcurl cannot tell, since they are added by a callback).
TCurlLease BorrowCurlSession(const QByteArray& ATrust);
