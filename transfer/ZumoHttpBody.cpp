#include "transfer/ZumoHttpBody.h"

#include "client/CurlPool.h"
#include "client/HttpFailure.h"
#include "client/WebRequest.h"
#include "client/ZumoBandwidth.h"
#include "client/ZumoFileSystem4.h"
#include "transfer/ZumoLocalFiles.h"

#include <QByteArray>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <curl/curl.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace zumotransfer {

namespace {
// libcurl reads 16 KiB at a time by default; bodies of many megabytes then cost a read and a
// write per 16 KiB. Larger pieces both ways keep a transfer near the speed of the link.
constexpr long kReceiveBufferSize = 512 * 1024;
constexpr long kSendBufferSize = 512 * 1024; // libcurl takes at most 2 MiB
static_assert(kReceiveBufferSize <= CURL_MAX_READ_SIZE);
// While a bandwidth limit holds, a received block is taken from the bucket whole: smaller blocks
// keep the bursts (and the pauses after them) short.
constexpr long kMinLimitedBufferSize = 16 * 1024;
// How often a transfer paused by the bandwidth limit looks again (a limit lifted or raised
// reaches it this soon).
constexpr auto kLimitRecheck = std::chrono::milliseconds(100);
// A PUT whose body the service stops taking, or whose answer does not come, for this long ends
// (what the other requests get from libcurl's low-speed check).
constexpr auto kPutStall = std::chrono::seconds(30);
// How much of an answer that is not the body asked for is kept for its error message.
constexpr qsizetype kAnswerBytes = 16 * 1024;
} // namespace

QString ContentUrl(const TZumoFileSystem4& AZumoFs, const TZumoItem& AItem,
                   const QString& AFileId) {
    // The API's address with "/files/" for its "/api/", then the token, device, service and file.
    constexpr QStringView apiPart = u"/api/";
    QString url = AZumoFs.GetApiUrl(&AItem, false);
    const qsizetype api = url.indexOf(apiPart);
    if (api >= 0)
        url.replace(api, apiPart.size(), QStringLiteral("/files/"));
    url += AZumoFs.Valtoken() + u'/' + AItem.DeviceId + u'/' + AItem.ServiceId + u'/' + AFileId;
    return url;
}

struct THttpBodyClient::Impl {
    // A pooled session: its connection may serve the next request of any worker.
    TCurlLease session;
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    QByteArray url;
    THostData proxy;
    std::unique_ptr<TSSLHandler> ssl;
    curl_slist* headers = nullptr;
    THttpWorkEvents events;
    std::atomic<bool> aborted{false};
    std::atomic<long> status{0};
    bool transient = false;

    qint64 rangeStart = -1;
    qint64 rangeEnd = -1;
    qint64 maxBody = -1;
    bool isGet = false;

    // One request's state.
    int fd = -1;
    qint64 putOffset = 0; // where the PUT body starts in the file
    QByteArray contentRange;
    bool checked = false;
    bool accepted = false;
    qint64 expected = -1;   // body length promised by Content-Range
    qint64 rangeTotal = -1; // the whole file's length that Content-Range states
    qint64 written = 0;
    bool writeFailed = false;
    bool stalled = false;
    // Held back by the bandwidth limit; the loop resumes it when the bucket has tokens again.
    bool paused = false;
    // The file for the words of a failure, and the words once known.
    QString fileName;
    QString failure;
    // What arrived of an answer that is not the body asked for (its error message).
    QByteArray answer;
    // The PUT's last progress and when it came.
    qint64 lastProgress = -1;
    std::chrono::steady_clock::time_point lastMove;

    bool IsRange() const { return rangeStart >= 0 || rangeEnd >= 0; }

    // Whether the answer's status (and range) is what was asked for; asked once per request,
    // before the first body byte is stored.
    bool Accept() {
        if (checked)
            return accepted;
        checked = true;
        long code = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
        status = code;
        if (!isGet)
            return accepted = code >= 200 && code < 300;
        if (!IsRange())
            return accepted = code >= 200 && code < 300 && code != 206;
        if (code != 206)
            return accepted = false;
        // "bytes first-last/total"
        const QByteArray value = contentRange.trimmed();
        if (!value.toLower().startsWith("bytes "))
            return accepted = false;
        const QByteArray spec = value.mid(6).trimmed();
        const qsizetype dash = spec.indexOf('-');
        const qsizetype slash = spec.indexOf('/');
        if (dash <= 0 || slash <= dash)
            return accepted = false;
        bool ok1 = false, ok2 = false, ok3 = false;
        const qint64 first = spec.left(dash).toLongLong(&ok1);
        const qint64 last = spec.mid(dash + 1, slash - dash - 1).toLongLong(&ok2);
        const qint64 total = spec.mid(slash + 1).toLongLong(&ok3);
        if (!ok1 || !ok2 || !ok3 || first != rangeStart || last < first || last >= total)
            return accepted = false;
        if (rangeEnd >= 0 ? last != rangeEnd : last != total - 1)
            return accepted = false;
        expected = last - first + 1;
        rangeTotal = total;
        return accepted = true;
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
        auto* d = static_cast<Impl*>(self);
        const QByteArray line(data, qsizetype(size * count));
        if (line.startsWith("HTTP/")) {
            d->contentRange.clear(); // a new answer (after a redirect or "100 Continue")
        } else if (line.size() > 14 && line.left(14).toLower() == "content-range:") {
            d->contentRange = line.mid(14).trimmed();
        }
        return size * count;
    }

    static size_t OnBody(char* data, size_t size, size_t count, void* self) {
        auto* d = static_cast<Impl*>(self);
        const size_t total = size * count;
        // The answer to a PUT is not used but for the message of an error.
        if (!d->isGet) {
            d->KeepAnswer(data, total);
            return total;
        }
        // Nothing of a wrong answer reaches the file; of an error a little is kept for its
        // message.
        if (!d->Accept())
            return d->status.load() >= 300 && d->KeepAnswer(data, total) ? total : 0;
        // A part shares its file with the others: nothing beyond its range may reach it.
        if (d->expected >= 0 && d->written + qint64(total) > d->expected) {
            d->failure = QStringLiteral("the service sent more than the bytes asked for");
            return 0;
        }
        if (d->maxBody >= 0 && d->written + qint64(total) > d->maxBody) {
            d->failure = QStringLiteral("the answer is larger than %1 bytes").arg(d->maxBody);
            return 0;
        }
        if (!Bandwidth().Down().TakeWhole(qint64(total))) {
            d->paused = true;
            return CURL_WRITEFUNC_PAUSE; // libcurl keeps the block and hands it over again
        }
        size_t done = 0;
        while (done < total) {
            const ssize_t n = ::write(d->fd, data + done, total - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                d->writeFailed = true;
                d->failure = WriteFailure(d->Named(), n < 0 ? errno : 0);
                return 0;
            }
            done += size_t(n);
        }
        d->written += qint64(total);
        return total;
    }

    static size_t OnRead(char* buffer, size_t size, size_t count, void* self) {
        auto* d = static_cast<Impl*>(self);
        const qint64 allowed = Bandwidth().Up().TakeUpTo(qint64(size * count));
        if (allowed == 0) {
            d->paused = true;
            return CURL_READFUNC_PAUSE;
        }
        for (;;) {
            const ssize_t n = ::read(d->fd, buffer, size_t(allowed));
            if (n >= 0)
                return size_t(n);
            if (errno != EINTR) {
                d->failure = ReadFailure(d->Named(), errno);
                return CURL_READFUNC_ABORT;
            }
        }
    }

    static int OnSeek(void* self, curl_off_t offset, int origin) {
        auto* d = static_cast<Impl*>(self);
        if (origin != SEEK_SET)
            return CURL_SEEKFUNC_CANTSEEK;
        return ::lseek(d->fd, off_t(d->putOffset + offset), SEEK_SET) < 0 ? CURL_SEEKFUNC_FAIL
                                                                          : CURL_SEEKFUNC_OK;
    }

    // The body bytes the other side has taken. libcurl counts a byte as sent once the local
    // kernel holds it, and the socket's send queue takes megabytes that a slow service reads
    // only much later: counted as sent, the row stood at 100 % meanwhile, and the wait for the
    // answer looked like a stall.
    qint64 BodyTaken(qint64 ASent) const {
        int queued = 0;
        const int socket = session->ActiveSocket();
        if (socket < 0 || ::ioctl(socket, SIOCOUTQ, &queued) != 0)
            return ASent;
        return qMax<qint64>(0, ASent - queued);
    }

    // Whether the PUT has made no progress (body bytes taken, answer bytes received) for
    // kPutStall.
    bool PutStalled(qint64 AProgress) {
        const auto now = std::chrono::steady_clock::now();
        if (AProgress != lastProgress) {
            lastProgress = AProgress;
            lastMove = now;
        }
        return now - lastMove > kPutStall;
    }

    static int OnProgress(void* self, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
        auto* d = static_cast<Impl*>(self);
        if (d->aborted.load())
            return 1;
        // An answer that is not the body asked for (an error's text) is no progress; of a body,
        // only what is written counts (a record of what is on disk is taken from it).
        const qint64 moved = d->isGet ? (d->accepted ? qMin(qint64(dlnow), d->written) : 0)
                                      : d->BodyTaken(qint64(ulnow));
        if (d->events.Work)
            d->events.Work(moved);
        d->stalled = !d->isGet && d->PutStalled(moved + qint64(dlnow));
        return d->stalled ? 1 : 0;
    }

    // Keeps what fits of an answer in kAnswerBytes; false when not all of it fitted.
    bool KeepAnswer(const char* AData, size_t ASize) {
        const qsizetype room = kAnswerBytes - answer.size();
        answer.append(AData, qMin(room, qsizetype(ASize)));
        return qsizetype(ASize) <= room;
    }

    QString Named() const { return fileName.isEmpty() ? QStringLiteral("the file") : fileName; }

    // The words for a request that ended with AResult and did not give the body asked for.
    QString FailureOf(CURLcode AResult) const {
        if (!failure.isEmpty())
            return failure;
        if (stalled)
            return HttpFailureText(easy, CURLE_OPERATION_TIMEDOUT, proxy, {}, 0, 0);
        if (checked && !accepted) {
            const long code = status.load();
            if (code >= 200 && code < 300)
                return QStringLiteral("the service's answer did not hold the bytes asked for "
                                      "(HTTP %1)")
                    .arg(code);
            return HttpFailureText(easy, CURLE_OK, proxy, answer, 0, 0);
        }
        // A body that ended before its length: the connection broke off.
        return HttpFailureText(easy, AResult == CURLE_OK ? CURLE_PARTIAL_FILE : AResult, proxy, {},
                               0, 0);
    }

    TTokenBucket& Bucket() const { return isGet ? Bandwidth().Down() : Bandwidth().Up(); }

    std::chrono::milliseconds LimitDelay() const {
        return std::chrono::ceil<std::chrono::milliseconds>(Bucket().Delay());
    }

    // Lets a transfer held back by the limit go on once the bucket has tokens again (the
    // callbacks may hold it back again at once).
    void ResumeWhenAllowed() {
        if (!paused || LimitDelay().count() > 0)
            return;
        paused = false;
        curl_easy_pause(easy, CURLPAUSE_CONT);
    }

    bool Perform() {
        contentRange.clear();
        checked = accepted = writeFailed = transient = false;
        expected = -1;
        rangeTotal = -1;
        written = 0;
        status = 0;
        stalled = false;
        failure.clear();
        answer.clear();
        lastProgress = -1;
        lastMove = std::chrono::steady_clock::now();
        const QString noRequest = QStringLiteral("the HTTP library could not start a request");
        if (!easy || !multi) {
            failure = noRequest;
            return false;
        }
        if (aborted.load()) {
            failure = QStringLiteral("cancelled");
            return false;
        }
        if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
            failure = noRequest;
            return false;
        }
        if (events.Begin)
            events.Begin();
        bool ok = true;
        paused = false;
        for (;;) {
            ResumeWhenAllowed();
            int running = 0;
            if (curl_multi_perform(multi, &running) != CURLM_OK) {
                ok = false;
                break;
            }
            if (running == 0)
                break;
            const int waitMs = paused ? int(std::clamp(LimitDelay(), std::chrono::milliseconds(1),
                                                       std::chrono::milliseconds(kLimitRecheck))
                                                .count())
                                      : 1000;
            if (aborted.load() || curl_multi_poll(multi, nullptr, 0, waitMs, nullptr) != CURLM_OK) {
                ok = false;
                break;
            }
        }
        CURLcode result = CURLE_ABORTED_BY_CALLBACK;
        if (ok) {
            int queued = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &queued))
                if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy)
                    result = msg->data.result;
        }
        curl_multi_remove_handle(multi, easy);
        if (events.End)
            events.End();
        // An empty body never reached the body callback: the answer is checked here too.
        const bool whole = result == CURLE_OK && !aborted.load() && !writeFailed && Accept() &&
                           (expected < 0 || written == expected);
        if (!whole) {
            const long code = status.load();
            // An answer that was accepted and then broke off is the connection's doing.
            transient =
                !aborted.load() && !writeFailed && failure.isEmpty() &&
                (code == 0 || code == 408 || code == 429 || code >= 500 || (checked && accepted));
            failure = aborted.load() ? QStringLiteral("cancelled") : FailureOf(result);
        }
        return whole;
    }
};

THttpBodyClient::THttpBodyClient(const QString& AUrl, const THostData& AProxy)
    : d(std::make_unique<Impl>()) {
    d->url = AUrl.toUtf8();
    d->proxy = AProxy;
    d->ssl = UrlToSSLHandler(AUrl);
    d->session = BorrowCurlSession(d->ssl ? d->ssl->CAFile : QByteArray());
    if (!d->session)
        return;
    d->easy = d->session->Easy();
    d->multi = d->session->Multi();
    CURL* c = d->easy;
    curl_easy_setopt(c, CURLOPT_URL, d->url.constData());
    // User agent, connect time-out, redirects, protocols, TLS 1.2 with checks; a transfer without
    // any data for 30 s ends (the only read time-out a body has).
    ApplyBaseCurlOptions(c, AUrl);
    if (d->ssl)
        d->ssl->Apply(c);
    SetProxyParams(c, AProxy);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, d.get());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Impl::OnBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, d.get());
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Impl::OnProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, d.get());
}

THttpBodyClient::~THttpBodyClient() {
    // The session goes back to the pool with its connection, its options (these headers among
    // them) reset.
    d->session.reset();
    if (d->headers)
        curl_slist_free_all(d->headers);
}

void THttpBodyClient::SetRange(qint64 AStart, qint64 AEnd) {
    d->rangeStart = AStart;
    d->rangeEnd = AEnd;
}

void THttpBodyClient::SetWorkEvents(THttpWorkEvents AEvents) {
    d->events = std::move(AEvents);
}

void THttpBodyClient::SetMaxBodySize(qint64 ABytes) {
    d->maxBody = ABytes;
}

bool THttpBodyClient::Get(int AFd, const QString& AFileName) {
    d->fileName = AFileName;
    if (!d->easy)
        return d->Perform();
    d->isGet = true;
    d->fd = AFd;
    curl_easy_setopt(d->easy, CURLOPT_HTTPGET, 1L);
    const qint64 limit = Bandwidth().Down().Rate();
    curl_easy_setopt(
        d->easy, CURLOPT_BUFFERSIZE,
        limit > 0 ? long(std::clamp<qint64>(limit / 10, kMinLimitedBufferSize, kReceiveBufferSize))
                  : kReceiveBufferSize);
    if (d->IsRange()) {
        const QByteArray range =
            QByteArray::number(qMax<qint64>(d->rangeStart, 0)) + '-' +
            (d->rangeEnd >= 0 ? QByteArray::number(d->rangeEnd) : QByteArray());
        curl_easy_setopt(d->easy, CURLOPT_RANGE, range.constData()); // copied by libcurl
    } else {
        curl_easy_setopt(d->easy, CURLOPT_RANGE, nullptr); // the whole body again
    }
    return d->Perform();
}

bool THttpBodyClient::Put(int AFd, qint64 ASize, const QString& AFileName) {
    d->fileName = AFileName;
    if (!d->easy)
        return d->Perform();
    d->isGet = false;
    d->fd = AFd;
    d->putOffset = ::lseek(AFd, 0, SEEK_CUR);
    if (d->putOffset < 0) {
        d->failure = ReadFailure(d->Named(), errno);
        return false;
    }
    curl_easy_setopt(d->easy, CURLOPT_UPLOAD, 1L);
    // libcurl's low-speed check sees no progress while the service works through what the
    // socket buffers hold, or finishes the body: the PUT watches what the service takes
    // instead (PutStalled).
    curl_easy_setopt(d->easy, CURLOPT_LOW_SPEED_TIME, 0L);
    curl_easy_setopt(d->easy, CURLOPT_UPLOAD_BUFFERSIZE, kSendBufferSize);
    curl_easy_setopt(d->easy, CURLOPT_READFUNCTION, &Impl::OnRead);
    curl_easy_setopt(d->easy, CURLOPT_READDATA, d.get());
    curl_easy_setopt(d->easy, CURLOPT_SEEKFUNCTION, &Impl::OnSeek);
    curl_easy_setopt(d->easy, CURLOPT_SEEKDATA, d.get());
    curl_easy_setopt(d->easy, CURLOPT_INFILESIZE_LARGE, curl_off_t(ASize));
    if (d->IsRange() && !d->headers) {
        const QByteArray header =
            "Range: bytes=" + QByteArray::number(qMax<qint64>(d->rangeStart, 0)) + '-' +
            (d->rangeEnd >= 0 ? QByteArray::number(d->rangeEnd) : QByteArray());
        d->headers = curl_slist_append(nullptr, header.constData());
        curl_easy_setopt(d->easy, CURLOPT_HTTPHEADER, d->headers);
    }
    return d->Perform();
}

void THttpBodyClient::Disconnect() {
    d->aborted = true;
    if (d->multi)
        curl_multi_wakeup(d->multi);
}

QString THttpBodyClient::Failure() const {
    return d->failure;
}

long THttpBodyClient::Status() const {
    return d->status.load();
}

bool THttpBodyClient::Transient() const {
    return d->transient;
}

qint64 THttpBodyClient::RangeTotal() const {
    return d->rangeTotal;
}

} // namespace zumotransfer
