#pragma once
// A TLS connection on OpenSSL driven without Asio's TLS engine: the records pass through one
// buffer for each direction, which the socket fills and empties by Asio's own socket operations
// (so a read costs no failed system call and a wait no change of the epoll set), and no timer is
// set per operation. The sessions of TLS connections use it as they would Beast's ssl_stream:
// one operation at a time, the socket's deadline set on the lowest layer.
#include <algorithm>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream_base.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <chrono>
#include <cstddef>
#include <iterator>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

typedef struct ssl_st SSL;

namespace zumoserver::session {

// The socket under a TlsStream with the deadline of what waits on it, as beast::tcp_stream keeps
// one: an operation still waiting when it passes ends with beast::error::timeout, the socket
// closed. One timer per connection, moved only when a deadline comes before it: pushing the
// deadline on each request costs no timer operation.
class TimedSocket {
public:
    using executor_type = boost::asio::any_io_executor;
    using clock = std::chrono::steady_clock;

    explicit TimedSocket(boost::asio::ip::tcp::socket&& socket);
    TimedSocket(const TimedSocket&) = delete;
    TimedSocket& operator=(const TimedSocket&) = delete;

    executor_type get_executor() { return state_->socket.get_executor(); }
    boost::asio::ip::tcp::socket& socket() { return state_->socket; }
    void expires_after(clock::duration after);
    void expires_never();

    // Around each operation on the socket: a deadline passing in between times it out.
    void beginWait();
    // The error an operation ended with, made a time-out when the deadline ended it.
    boost::system::error_code endWait(boost::system::error_code ec);

private:
    struct State {
        explicit State(boost::asio::ip::tcp::socket&& s);
        boost::asio::ip::tcp::socket socket;
        boost::asio::steady_timer timer;
        clock::time_point deadline = clock::time_point::max();
        clock::time_point armed = clock::time_point::max(); // when the timer is due, max: idle
        int waits = 0;
        bool timedOut = false;
    };
    static void arm(const std::shared_ptr<State>& state);

    // Shared with the timer's handler only weakly, so that a connection can go with it pending.
    std::shared_ptr<State> state_;
};

class TlsStream {
public:
    using executor_type = boost::asio::any_io_executor;
    using next_layer_type = TimedSocket;
    using lowest_layer_type = TimedSocket;

    TlsStream(boost::beast::tcp_stream&& tcp, boost::asio::ssl::context& context);
    ~TlsStream();
    TlsStream(const TlsStream&) = delete;
    TlsStream& operator=(const TlsStream&) = delete;

    executor_type get_executor() { return socket_.get_executor(); }
    TimedSocket& next_layer() { return socket_; }
    SSL* native_handle() { return ssl_; }

    // The server's side of the handshake; `initial` holds what was read from the connection
    // before. The handler gets how much of it was used (all of it).
    template <class ConstBuffers, class Handler>
    auto async_handshake(boost::asio::ssl::stream_base::handshake_type, const ConstBuffers& initial,
                         Handler&& handler) {
        const size_t used = boost::asio::buffer_size(initial);
        for (const auto b : boost::beast::buffers_range_ref(initial))
            takeInput(static_cast<const char*>(b.data()), b.size());
        return start<void(boost::system::error_code, size_t)>(Kind::Handshake, nullptr, used,
                                                              std::forward<Handler>(handler));
    }

    // Sends close_notify and waits for the peer's (or the end of the connection).
    template <class Handler> auto async_shutdown(Handler&& handler) {
        return start<void(boost::system::error_code)>(Kind::Shutdown, nullptr, 0,
                                                      std::forward<Handler>(handler));
    }

    template <class MutableBuffers, class Handler>
    auto async_read_some(const MutableBuffers& buffers, Handler&& handler) {
        const auto first = boost::asio::buffer_sequence_begin(buffers);
        boost::asio::mutable_buffer into = first == boost::asio::buffer_sequence_end(buffers)
                                               ? boost::asio::mutable_buffer()
                                               : boost::asio::mutable_buffer(*first);
        return start<void(boost::system::error_code, size_t)>(Kind::Read, into.data(), into.size(),
                                                              std::forward<Handler>(handler));
    }

    template <class ConstBuffers, class Handler>
    auto async_write_some(const ConstBuffers& buffers, Handler&& handler) {
        // (A write refused as a second operation leaves the first one's gathered bytes alone.)
        const boost::asio::const_buffer from =
            busy_ ? boost::asio::const_buffer() : gatherForWrite(buffers);
        return start<void(boost::system::error_code, size_t)>(
            Kind::Write, const_cast<void*>(from.data()), from.size(),
            std::forward<Handler>(handler));
    }

private:
    enum class Kind { Handshake, Read, Write, Shutdown };

    // What one call into OpenSSL left to do.
    struct Step {
        enum { Done, NeedInput, Failed } next = Done;
        size_t bytes = 0;
        boost::system::error_code ec;
    };

    // The longest piece of plain text one write takes: four records.
    static constexpr size_t kMaxWrite = 64 * 1024;
    // What a write copies together into one record rather than sending piece by piece.
    static constexpr size_t kGather = 16 * 1024;

    template <class ConstBuffers>
    boost::asio::const_buffer gatherForWrite(const ConstBuffers& buffers) {
        auto it = boost::asio::buffer_sequence_begin(buffers);
        const auto end = boost::asio::buffer_sequence_end(buffers);
        while (it != end && boost::asio::const_buffer(*it).size() == 0)
            ++it;
        if (it == end)
            return {};
        const boost::asio::const_buffer first(*it);
        if (first.size() >= kGather || std::next(it) == end)
            return {first.data(), std::min(first.size(), kMaxWrite)};
        gathered_.clear();
        for (; it != end && gathered_.size() < kGather; ++it) {
            const boost::asio::const_buffer b(*it);
            gathered_.append(static_cast<const char*>(b.data()),
                             std::min(b.size(), kGather - gathered_.size()));
        }
        return {gathered_.data(), gathered_.size()};
    }

    // One call into OpenSSL for the operation; output it made waits in out_.
    Step step(Kind kind, void* data, size_t size);
    void takeInput(const char* data, size_t size);
    bool outputWaiting() const { return outSent_ < out_.size(); }
    boost::asio::mutable_buffer inputSpace();
    void inputArrived(size_t n) { inEnd_ += n; }

    friend struct TlsBio;
    size_t bioRead(char* into, size_t size, bool& retry);
    void bioWrite(const char* from, size_t size) { out_.append(from, size); }

    template <class Signature, class Handler> class Op;

    template <class Signature, class Handler>
    auto start(Kind kind, void* data, size_t size, Handler&& handler) {
        return boost::asio::async_initiate<Handler, Signature>(
            [this, kind, data, size](auto&& h) {
                using H = std::decay_t<decltype(h)>;
                Op<Signature, H>(*this, kind, data, size, std::forward<decltype(h)>(h)).begin();
            },
            handler);
    }

    TimedSocket socket_;
    SSL* ssl_ = nullptr;
    std::vector<char> in_; // records read, from inBegin_ to inEnd_
    size_t inBegin_ = 0, inEnd_ = 0;
    bool eof_ = false; // the peer closed its side of the connection
    std::string out_;  // records to send, from outSent_ on
    size_t outSent_ = 0;
    std::string gathered_; // small pieces of one write, together
    bool busy_ = false;    // an operation is under way
};

// One operation: calls into OpenSSL, sending what it made and reading what it needs, until it
// is done. The handler is called through a post when nothing was waited for.
template <class Signature, class Handler> class TlsStream::Op {
public:
    Op(TlsStream& s, Kind kind, void* data, size_t size, Handler&& handler)
        : s_(&s), kind_(kind), data_(data), size_(size), handler_(std::move(handler)) {}

    void begin() {
        if (s_->busy_)
            return finish(boost::asio::error::already_started, 0, true);
        s_->busy_ = true;
        if (kind_ == Kind::Handshake) {
            result_ = size_; // all of the bytes given were taken
            size_ = 0;
        }
        run(true);
    }

    // A socket operation ended.
    void operator()(boost::system::error_code ec, size_t n) {
        ec = s_->socket_.endWait(ec);
        if (writing_) {
            if (ec)
                return finish(ec, 0, false);
            s_->outSent_ += n;
            if (s_->outputWaiting())
                return sendOutput();
            s_->out_.clear();
            s_->outSent_ = 0;
            return proceed(false);
        }
        if (ec == boost::asio::error::eof)
            s_->eof_ = true;
        else if (ec)
            return finish(ec, 0, false);
        s_->inputArrived(n);
        run(false);
    }

private:
    void run(bool first) {
        step_ = s_->step(kind_, data_, size_);
        if (s_->outputWaiting())
            return sendOutput();
        proceed(first);
    }

    void proceed(bool first) {
        switch (step_.next) {
        case Step::Done:
            return finish({}, kind_ == Kind::Handshake ? result_ : step_.bytes, first);
        case Step::Failed:
            return finish(step_.ec, 0, first);
        case Step::NeedInput:
            break;
        }
        writing_ = false;
        s_->socket_.beginWait();
        s_->socket_.socket().async_read_some(s_->inputSpace(), std::move(*this));
    }

    void sendOutput() {
        writing_ = true;
        s_->socket_.beginWait();
        s_->socket_.socket().async_write_some(
            boost::asio::buffer(s_->out_.data() + s_->outSent_, s_->out_.size() - s_->outSent_),
            std::move(*this));
    }

    void finish(boost::system::error_code ec, size_t n, bool post) {
        if (ec != boost::asio::error::already_started)
            s_->busy_ = false;
        auto bound = [&] {
            if constexpr (std::is_same_v<Signature, void(boost::system::error_code)>)
                return boost::beast::bind_handler(std::move(handler_), ec);
            else
                return boost::beast::bind_handler(std::move(handler_), ec, n);
        };
        if (post)
            boost::asio::post(s_->get_executor(), bound());
        else
            bound()();
    }

    TlsStream* s_;
    Kind kind_;
    void* data_;
    size_t size_;
    Handler handler_;
    Step step_;
    size_t result_ = 0;
    bool writing_ = false;
};

} // namespace zumoserver::session
