#pragma once
// The HTTP/1.1 session of one connection, for a plain or a TLS stream: API calls, content GET and
// PUT, the control endpoint. Only SessionPlain.cpp and SessionTls.cpp include it, each making
// one kind.
#include "server/SessionStart.h"

#include "common/UniqueFd.h"

#include "server/Answers.h"
#include "server/ByteBuffer.h"
#include "server/ContentMemory.h"
#include "server/HttpText.h"
#include "server/Route.h"

#include <algorithm>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/stream_base.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <openssl/crypto.h>
#include <optional>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace zumoserver::session {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

constexpr auto kTransferTimeout = std::chrono::seconds(60);
constexpr auto kRateWindow = std::chrono::seconds(5);
constexpr uint32_t kHeaderLimit = 16 * 1024;
// What a connection reads and drops after its last answer before it closes.
constexpr size_t kDrainLimit = 1 << 20;
constexpr size_t kChunk = 1 << 20;
// A content body up to this size is sent with its header: with it, within one TLS record.
constexpr int64_t kSmallBody = 15 * 1024;

using Headers = std::vector<std::pair<http::field, std::string>>;

inline std::string_view view(beast::string_view s) {
    return {s.data(), s.size()};
}

using FileHandle = zumo::TUniqueFd;

inline std::string endpointText(const tcp::endpoint& endpoint) {
    const auto address = endpoint.address();
    const std::string text = address.to_string();
    return (address.is_v6() ? "[" + text + "]" : text) + ":" + std::to_string(endpoint.port());
}

template <class Stream>
class HttpSession : public std::enable_shared_from_this<HttpSession<Stream>> {
    static constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;

public:
    HttpSession(ServerContext& ctx, beast::tcp_stream&& tcp, beast::flat_buffer&& buffer,
                ConnectionSlot&& slot)
        : ctx_(ctx), slot_(std::move(slot)), stream_(makeStream(std::move(tcp), ctx.tls)),
          buffer_(std::move(buffer)), stallTimer_(stream_.get_executor()),
          bodyTimer_(stream_.get_executor()), rateTimer_(stream_.get_executor()) {
        boost::system::error_code ec;
        auto& socket = beast::get_lowest_layer(stream_).socket();
        const auto remote = socket.remote_endpoint(ec);
        if (!ec) {
            remote_ = remote.address().to_string();
            remoteLoopback_ = remote.address().is_loopback();
        }
        const auto local = socket.local_endpoint(ec);
        if (!ec)
            localText_ = endpointText(local);
    }

    ~HttpSession() { closePipe(); }

    void start() {
        if constexpr (kTls) {
            timeout(kIdleTimeout);
            stream_.async_handshake(
                ssl::stream_base::server, buffer_.data(),
                [self = this->shared_from_this()](beast::error_code ec, size_t used) {
                    if (ec)
                        return self->closeSocket();
                    self->buffer_.consume(used);
                    self->readHeader();
                });
        } else {
            readHeader();
        }
    }

private:
    static Stream makeStream(beast::tcp_stream&& tcp, ssl::context& tls) {
        if constexpr (kTls)
            return Stream(std::move(tcp), tls);
        else
            return std::move(tcp);
    }

    auto self() { return this->shared_from_this(); }
    void timeout(std::chrono::seconds s) { beast::get_lowest_layer(stream_).expires_after(s); }
    http::request<http::buffer_body>& request() { return parser_->get(); }

    // ---- request cycle ----

    void readHeader() {
        parser_.emplace();
        parser_->header_limit(kHeaderLimit);
        parser_->body_limit(static_cast<uint64_t>(ctx_.options.maxUploadBytes));
        resetRequestState();
        timeout(kIdleTimeout);
        http::async_read_header(
            stream_, buffer_, *parser_,
            [self = self()](beast::error_code ec, size_t) { self->onHeader(ec); });
    }

    void resetRequestState() {
        keepAlive_ = false;
        version_ = 11;
        status_ = 0;
        bytes_ = 0;
        logged_ = false;
        fd_.Reset();
        tempPath_.clear();
        dropAfter_.reset();
        method_.clear();
        target_.clear();
    }

    void onHeader(beast::error_code ec) {
        // A TLS client gone without close_notify is gone all the same: nothing to answer.
        if (ec == http::error::end_of_stream || ec == beast::error::timeout ||
            ec == net::error::eof || ec == net::error::operation_aborted ||
            ec == net::error::connection_reset || ec == ssl::error::stream_truncated)
            return closeSocket();
        started_ = std::chrono::steady_clock::now();
        if (ec == http::error::header_limit)
            return sendJson(431, errorAnswer("header_too_large", "request header too large"), {},
                            true);
        if (ec == http::error::body_limit)
            return sendJson(413, errorAnswer("too_large", "body too large"), {}, true);
        if (ec)
            return sendJson(400, errorAnswer("bad_request", "malformed request"), {}, true);
        const auto& req = request();
        method_ = std::string(req.method_string());
        target_ = std::string(req.target());
        version_ = req.version();
        keepAlive_ = req.keep_alive();
        if (target_.empty() || target_[0] != '/')
            return sendJson(400, errorAnswer("bad_request", "bad request target"), {}, true);
        const auto question = target_.find('?');
        path_ = target_.substr(0, question);
        query_ = question == std::string::npos ? std::string() : target_.substr(question + 1);
        if (path_ == "/_control/faults")
            return handleControl();
        if (path_ == "/_control/counts")
            return handleCounts();
        ctx_.faults.noteRequest();
        if (auto stall = ctx_.faults.stallForRequest()) {
            stallTimer_.expires_after(std::chrono::milliseconds(*stall));
            return stallTimer_.async_wait([self = self()](beast::error_code) {
                // A client that gave up meanwhile gets nothing done: it will never learn of it.
                if (self->peerHungUp())
                    return self->abortConnection();
                self->route();
            });
        }
        route();
    }

    bool peerHungUp() {
        pollfd watch{beast::get_lowest_layer(stream_).socket().native_handle(), POLLRDHUP, 0};
        return ::poll(&watch, 1, 0) == 1 && (watch.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
    }

    void route() {
        const auto parsed = parseSvcPath(path_);
        if (!parsed)
            return sendJson(400, errorAnswer("bad_request", "badly escaped path"), {}, true);
        const auto& req = request();
        const bool hasBody = parser_->chunked() || parser_->content_length().value_or(0) > 0;
        switch (parsed->kind) {
        case Route::ApiCall:
            if (req.method() != http::verb::get)
                return sendJson(405, errorAnswer("method_not_allowed", "API calls use GET"),
                                {{http::field::allow, "GET"}}, hasBody);
            if (hasBody)
                return sendJson(400, errorAnswer("bad_request", "API calls have no body"), {},
                                true);
            return handleApi(*parsed);
        case Route::ContentUrl:
            if (req.method() == http::verb::get || req.method() == http::verb::head) {
                if (hasBody)
                    return sendJson(400, errorAnswer("bad_request", "unexpected body"), {}, true);
                return resolveContent(*parsed);
            }
            if (req.method() == http::verb::put)
                return beginPut(*parsed);
            return sendJson(405, errorAnswer("method_not_allowed", "use GET or PUT"),
                            {{http::field::allow, "GET, HEAD, PUT"}}, hasBody);
        case Route::Unknown:
            break;
        }
        sendJson(404, errorAnswer("not_found", "no such resource"), {}, hasBody);
    }

    // ---- API ----

    std::string origin() const {
        const auto host = parser_->get()[http::field::host];
        const std::string hostText =
            isSafeHostHeader(view(host)) ? std::string(view(host)) : localText_;
        return (kTls ? "https://" : "http://") + hostText;
    }

    void handleApi(const Route& route) {
        auto params = parseQuery(query_);
        if (!params)
            return sendJson(400, errorAnswer("bad_request", "badly escaped query"));
        if (auto status = ctx_.faults.statusForApi(route.method))
            return sendJson(*status, errorAnswer("injected_fault", "fault switch"));
        ApiRequest apiRequest{route.method, std::move(*params), route.directServiceId, origin()};
        if (route.method == "loginUser")
            return delayLogin(std::move(apiRequest));
        net::post(ctx_.workers, [self = self(), apiRequest = std::move(apiRequest)] {
            ApiAnswer answer = self->ctx_.api.handle(apiRequest);
            net::post(self->stream_.get_executor(), [self, answer = std::move(answer)]() mutable {
                self->sendJson(answer.status, std::move(answer.body));
            });
        });
    }

    // A sign-in from an address that keeps failing waits first; the wait holds no thread.
    void delayLogin(ApiRequest apiRequest) {
        const auto delay = ctx_.logins.delayFor(remote_);
        if (delay.count() == 0)
            return runLogin(std::move(apiRequest));
        stallTimer_.expires_after(delay);
        stallTimer_.async_wait(
            [self = self(), apiRequest = std::move(apiRequest)](beast::error_code ec) mutable {
                if (ec)
                    return self->abortConnection();
                self->runLogin(std::move(apiRequest));
            });
    }

    void runLogin(ApiRequest apiRequest) {
        if (!ctx_.logins.enter())
            return sendJson(503, errorAnswer("busy", "too many sign-ins at once; try again"),
                            {{http::field::retry_after, "1"}});
        net::post(ctx_.logins.pool(), [self = self(), apiRequest = std::move(apiRequest)] {
            ApiAnswer answer = self->ctx_.api.handle(apiRequest);
            self->ctx_.logins.leave();
            if (answer.status == 200 || answer.status == 401)
                self->ctx_.logins.noteResult(self->remote_, answer.status == 200);
            net::post(self->stream_.get_executor(), [self, answer = std::move(answer)]() mutable {
                self->sendJson(answer.status, std::move(answer.body));
            });
        });
    }

    // ---- control endpoint ----

    // Answers the refusal of a control request and returns true, or returns false to go on.
    bool refuseControl(bool hasBody) {
        if (!ctx_.options.control) {
            sendJson(404, errorAnswer("not_found", "no such resource"), {}, hasBody);
            return true;
        }
        const auto given = request()["X-Control-Secret"];
        const std::string& secret = ctx_.controlSecret;
        const bool known = given.size() == secret.size() && !secret.empty() &&
                           CRYPTO_memcmp(given.data(), secret.data(), secret.size()) == 0;
        if (!remoteLoopback_ || !known) {
            sendJson(403, errorAnswer("forbidden", "loopback clients with the control secret only"),
                     {}, true);
            return true;
        }
        return false;
    }

    void handleControl() {
        const bool hasBody = parser_->chunked() || parser_->content_length().value_or(0) > 0;
        if (refuseControl(hasBody))
            return;
        if (request().method() != http::verb::get || hasBody)
            return sendJson(405, errorAnswer("method_not_allowed", "use GET"), {}, true);
        auto params = parseQuery(query_);
        std::string error;
        auto settings = params ? Faults::fromParams(*params, error) : std::nullopt;
        if (!settings)
            return sendJson(400, errorAnswer("bad_parameter", params ? error : "bad query"));
        ctx_.faults.set(*settings);
        sendJson(200, Faults::toJson(*settings));
    }

    // How many requests (besides these control calls) have arrived, held back or not.
    void handleCounts() {
        const bool hasBody = parser_ && !parser_->is_done();
        if (refuseControl(hasBody))
            return;
        sendJson(200, "{\"requests\":" + std::to_string(ctx_.faults.receivedRequests()) +
                          ",\"bodyBytes\":" + std::to_string(ctx_.faults.receivedBodyBytes()) +
                          ",\"sentBytes\":" + std::to_string(ctx_.faults.sentBodyBytes()) + "}");
    }

    // ---- content GET ----

    // Finds what a content URL names, then goes on with `then` on this connection, or answers
    // the error. Done at once when the store is free (for a small file the way through a worker
    // and back costs more than the lookup and the answer together), else on a worker.
    template <class Then> void resolveThen(const Route& route, bool forWrite, Then then) {
        const ContentLookup now =
            ctx_.content.tryLookup(route.contentSegments, route.directServiceId, forWrite);
        if (now.target || now.error)
            return resolved(now, then);
        net::post(ctx_.workers, [self = self(), segments = route.contentSegments,
                                 direct = route.directServiceId, forWrite, then] {
            ContentLookup found = self->ctx_.content.lookup(segments, direct, forWrite);
            net::post(self->stream_.get_executor(),
                      [self, found = std::move(found), then] { self->resolved(found, then); });
        });
    }

    template <class Then> void resolved(const ContentLookup& found, Then then) {
        if (found.error)
            return sendJson(found.error->status(),
                            errorAnswer(found.error->code(), found.error->what()), {},
                            parser_ && !parser_->is_done());
        then(*this, *found.target);
    }

    void resolveContent(const Route& route) {
        resolveThen(route, false, [](HttpSession& s, const ContentTarget& t) { s.serveGet(t); });
    }

    void serveGet(const ContentTarget& target);

    // A small body leaves with its header in one write (one TLS record): a client gets the
    // answer in one piece, and the connection pays one system call for it.
    void sendSmallAnswer();

    // Plain connections hand the body to the kernel with sendfile: no copy through user space.
    void sendFileBody();

    void sendChunk();

    // Up to `size` bytes of the body from `offset`, from memory or the file; fewer only at its end.
    ssize_t readBody(char* into, size_t size, int64_t offset);

    // The size of the target's body, taken from its file or kept in memory; a small body is read
    // whole and offered to the store. -1 when there is no body file.
    int64_t openBody(const ContentTarget& target);

    // ---- content PUT ----

    void beginPut(const Route& route);

    void openPutTarget(const ContentTarget& target);

    // A body of known length is read straight from the stream in large pieces; a chunked one
    // goes through the parser.
    void readBody();

    void awaitBytes();

    // Plain connections move a body from the socket to the file through a pipe, which saves
    // one copy of every byte (uploads are otherwise the slower direction).
    bool spliceReady();

    void closePipe();

    void spliceBody(int64_t declared);

    void onBodyRead(beast::error_code ec);

    void storeBody(size_t got);

    void bodyDone();

    // Puts a small whole body in place and answers on this thread, when that needs no waiting
    // and no write to the store (the same size again); false when a worker must.
    bool finishPutAtOnce();

    // Answers a PUT whose body cannot be taken, and drops what it wrote.
    void refusePut(int status, std::string body);

    void cleanUpPut();

    // ---- answers and connection end ----

    void sendJson(int status, std::string body, const Headers& extra = {},
                  bool closeAfter = false) {
        if (closeAfter)
            keepAlive_ = false;
        auto res = std::make_shared<http::response<http::string_body>>();
        res->result(static_cast<unsigned>(status));
        res->version(version_);
        res->set(http::field::server, "zumoserver");
        res->set(http::field::content_type, "application/json; charset=utf-8");
        res->set(http::field::cache_control, "no-store");
        for (const auto& [field, value] : extra)
            res->set(field, value);
        res->keep_alive(keepAlive_);
        res->body() = std::move(body);
        res->prepare_payload();
        // The answer to HEAD names the length of the body it leaves out; a body sent anyway
        // would be read as the start of the next answer on this connection.
        if (method_ == "HEAD")
            res->body().clear();
        status_ = status;
        // The log counts the body bytes a transfer moved, else the size of the answer.
        if (bytes_ == 0)
            bytes_ = static_cast<int64_t>(res->body().size());
        // Logged before the answer leaves, so that a client that has read an answer finds its
        // call in the log, whichever thread writes the next line.
        logRequest();
        timeout(kTransferTimeout);
        http::async_write(stream_, *res, [self = self(), res](beast::error_code ec, size_t) {
            if (ec)
                return self->abortConnection();
            self->finishExchange();
        });
    }

    void finishExchange() {
        fd_.Reset();
        keptBody_.reset();
        releaseBuffers();
        logRequest();
        if (!keepAlive_)
            return gracefulClose();
        readHeader();
    }

    void logRequest() {
        if (logged_ || method_.empty())
            return;
        logged_ = true;
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - started_)
                                 .count();
        ctx_.log.write(remote_, method_, maskTargetForLog(target_), status_, bytes_, elapsed);
    }

    // Ends the connection at once (a transfer broke off, or a fault switch asked for it).
    void abortConnection() {
        if (status_ == 0)
            status_ = 499;
        cleanUpPut();
        logRequest();
        closeSocket();
    }

    void gracefulClose() {
        if constexpr (kTls) {
            beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(5));
            stream_.async_shutdown([self = self()](beast::error_code) { self->closeSocket(); });
        } else {
            beast::error_code ec;
            beast::get_lowest_layer(stream_).socket().shutdown(tcp::socket::shutdown_send, ec);
            beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(2));
            drainThenClose(kDrainLimit);
        }
    }

    // Reads and drops what the client still sends, for a moment and up to a bound: closing a
    // socket with unread bytes resets the connection, which can destroy the answer (a refusal
    // of a body still on its way) before the client has read it.
    void drainThenClose(size_t left) {
        if (left == 0)
            return closeSocket();
        if (drain_.empty())
            drain_.resize(4096);
        stream_.async_read_some(net::buffer(drain_.data(), std::min(left, drain_.size())),
                                [self = self(), left](beast::error_code ec, size_t n) {
                                    if (ec)
                                        return self->closeSocket();
                                    self->drainThenClose(left - std::min(left, n));
                                });
    }

    // The rate limit of a content transfer: each body moves no faster than its bytes per second,
    // counted from the start of the body, in pieces of about a tenth of a second.
    void startThrottle() {
        rate_ = ctx_.faults.rateLimit();
        throttleStart_ = std::chrono::steady_clock::now();
    }

    size_t chunkSize() const {
        return rate_ ? static_cast<size_t>(std::clamp<int64_t>(rate_ / 10, 4096, kChunk)) : kChunk;
    }

    // When AMoved bytes are ahead of the rate, waits until they are not and then runs ANext;
    // true when it waits.
    template <class Next> bool throttled(int64_t AMoved, Next ANext) {
        if (!rate_)
            return false;
        const auto due = throttleStart_ + std::chrono::microseconds(AMoved * 1000000 / rate_);
        if (due <= std::chrono::steady_clock::now())
            return false;
        stallTimer_.expires_at(due);
        stallTimer_.async_wait([self = self(), ANext](beast::error_code ec) {
            if (ec)
                return self->abortConnection();
            ANext(*self);
        });
        return true;
    }

    // A body must move at least the minimum rate in every window, or the connection ends: a
    // client sending a byte now and then would otherwise hold it for good. Bodies that the rate
    // limit switch slows are left alone.
    void watchBodyRate() {
        const int64_t minRate = ctx_.options.minBodyRate;
        if (minRate <= 0 || rate_ || !inBody_)
            return;
        const int64_t mark = received_;
        rateTimer_.expires_after(kRateWindow);
        rateTimer_.async_wait([self = self(), mark, minRate](beast::error_code ec) {
            if (ec || !self->inBody_)
                return;
            if (self->received_ - mark < minRate * kRateWindow.count())
                return beast::get_lowest_layer(self->stream_).socket().cancel();
            self->watchBodyRate();
        });
    }

    void endBody() {
        inBody_ = false;
        rateTimer_.cancel();
    }

    // A body that does not move for the transfer time-out ends the connection.
    void armBodyTimer() {
        bodyTimer_.expires_after(kTransferTimeout);
        bodyTimer_.async_wait([self = self()](beast::error_code tec) {
            if (!tec)
                beast::get_lowest_layer(self->stream_).socket().cancel();
        });
    }

    void closeSocket() {
        beast::error_code ec;
        beast::get_lowest_layer(stream_).socket().shutdown(tcp::socket::shutdown_both, ec);
        beast::get_lowest_layer(stream_).socket().close(ec);
    }

    // The buffer grows with what there is to move (at least a TLS record's worth), so that a
    // client trickling bytes holds little; a download takes the whole size.
    void ensureChunk(size_t want = kChunk) {
        want = std::clamp<size_t>(want, size_t(16) << 10, kChunk);
        chunk_.reserve(want);
        room_ = std::min(room_, chunk_.size());
    }

    // Bytes waiting on the socket; for TLS unknown, so the whole size once the body moves.
    size_t bytesAvailable() {
        if constexpr (kTls)
            return received_ == 0 ? 0 : kChunk;
        boost::system::error_code ec;
        const size_t n = beast::get_lowest_layer(stream_).socket().available(ec);
        return ec ? 0 : n;
    }

    // Between requests a connection keeps neither its buffer nor its pipe.
    void releaseBuffers() {
        chunk_.release();
        closePipe();
    }

    ServerContext& ctx_;
    ConnectionSlot slot_;
    Stream stream_;
    beast::flat_buffer buffer_;
    net::steady_timer stallTimer_;
    net::steady_timer bodyTimer_;
    net::steady_timer rateTimer_;
    int pipe_[2] = {-1, -1};
    bool bytesWaiting_ = false; // the socket had bytes when last asked
    bool inBody_ = false;       // a PUT body is being read
    std::optional<http::request_parser<http::buffer_body>> parser_;
    std::string remote_;
    std::string localText_;
    bool remoteLoopback_ = false;

    // The request in progress.
    std::chrono::steady_clock::time_point started_;
    std::string method_, target_, path_, query_;
    unsigned version_ = 11;
    bool keepAlive_ = false;
    int status_ = 0;
    int64_t bytes_ = 0;
    bool logged_ = false;
    std::optional<int64_t> dropAfter_;
    int64_t rate_ = 0; // bytes per second of this body, 0: unlimited
    std::chrono::steady_clock::time_point throttleStart_;
    ByteBuffer chunk_;
    std::vector<char> drain_;
    FileHandle fd_;
    std::shared_ptr<const std::string> keptBody_; // the body being sent, when held in memory

    // GET state.
    http::response<http::buffer_body> head_; // its body only for a small answer
    std::optional<http::response_serializer<http::buffer_body>> headSerializer_;
    int64_t offset_ = 0, remaining_ = 0, sent_ = 0;

    // PUT state.
    ContentTarget putTarget_;
    std::string tempPath_;
    int64_t putStart_ = 0, writeOffset_ = 0, received_ = 0;
    bool putOpenEnded_ = false, putWhole_ = false;
    bool putFull_ = false; // the service's capacity, not the upload limit, bounds this body
    size_t room_ = 0;
};

} // namespace zumoserver::session

#include "server/HttpSessionGet.h"
#include "server/HttpSessionPut.h"
