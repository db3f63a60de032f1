#pragma once
// One HTTP client for file bodies on libcurl: a GET into a local file or a PUT from one, whole or
// one byte range, reporting the work as it goes. Any thread may disconnect it; the request in
// flight then ends at once as a failure, and so does every later one.
#include "common/HostData.h"

#include <QString>
#include <functional>
#include <memory>

class TZumoFileSystem4;
class TZumoItem;

namespace zumotransfer {

// The content URL of a file body (or of a picture, with its id as AFileId): the item's API URL,
// "/api/" turned into "/files/", followed by token, device, service and file id as they are.
QString ContentUrl(const TZumoFileSystem4& AZumoFs, const TZumoItem& AItem, const QString& AFileId);

// What a body request reports: Begin when a request starts, Work with the bytes moved since then
// (body bytes received for a GET; for a PUT, body bytes the other side has taken, not those
// still waiting in the local socket's buffers), End when it is over, whatever the outcome.
struct THttpWorkEvents {
    std::function<void()> Begin;
    std::function<void(qint64 ACount)> Work;
    std::function<void()> End;
};

class THttpBodyClient {
public:
    // Set up for AUrl: user agent, TLS checks for "https:", connect time-out 15 s, no read
    // time-out (a transfer that stalls for 30 s ends: a PUT when the other side takes no body
    // byte and sends no answer byte for 30 s), at most 16 redirects, the proxy.
    THttpBodyClient(const QString& AUrl, const THostData& AProxy);
    ~THttpBodyClient();
    THttpBodyClient(const THttpBodyClient&) = delete;
    THttpBodyClient& operator=(const THttpBodyClient&) = delete;

    // One byte range, AStart to AEnd inclusive (AEnd -1: to the end of the file); -1 and -1: the
    // whole body.
    void SetRange(qint64 AStart, qint64 AEnd);
    void SetWorkEvents(THttpWorkEvents AEvents);
    // A GET whose body would grow past ABytes fails there, with at most ABytes written (-1: no
    // limit, the default).
    void SetMaxBodySize(qint64 ABytes);

    // GETs the body and writes it at the descriptor's current position. True only for a whole
    // body with a success status, or, with a range, for a 206 answer whose Content-Range is the
    // range asked for and whose body fills it. AFileName names the file in Failure().
    bool Get(int AFd, const QString& AFileName = QString());
    // PUTs ASize bytes read from the descriptor's current position. True for a success status.
    bool Put(int AFd, qint64 ASize, const QString& AFileName = QString());
    // Why the last Get or Put failed, in words for the user: the connection, the service's
    // status and message, or the local file with the system's reason.
    QString Failure() const;

    // Any thread: ends the request in flight and refuses later ones.
    void Disconnect();

    // Whether the last failure may heal by itself: the connection broke off or timed out, or the
    // service answered 408, 429 or 5xx. Not a local file's failure, a wrong answer, or a cancel.
    bool Transient() const;

    // The HTTP status of the last answer (0: none).
    long Status() const;
    // The length of the whole file that the last accepted range answer stated (-1: none).
    qint64 RangeTotal() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace zumotransfer
