/*
 * Holds the socket and TLS layers of a connection. TimedSocket keeps a socket, a timer and a
 * deadline in shared state; callers bracket each asynchronous operation with beginWait and
 * endWait, and the timer closes the socket when the deadline passes during a wait. TlsStream
 * drives an OpenSSL connection through a custom BIO: its reads come from the stream's own input
 * buffer, filled via inputSpace or takeInput, and its writes go to bioWrite. step runs one
 * handshake, read, write or shutdown call and returns bytes, NeedInput (read the socket, then call
 * again) or an error.
 */
#include "server/TlsStream.h"

#include <algorithm>
#include <boost/asio/ssl/error.hpp>
#include <cstring>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <stdexcept>

namespace zumoserver::session {

namespace net = boost::asio;
using boost::system::error_code;

// ---- TimedSocket ----

TimedSocket::State::State(net::ip::tcp::socket&& s)
    : socket(std::move(s)), timer(socket.get_executor()) {}

TimedSocket::TimedSocket(net::ip::tcp::socket&& socket)
    : state_(std::make_shared<State>(std::move(socket))) {}

void TimedSocket::expires_after(clock::duration after) {
    state_->deadline = clock::now() + after;
    state_->timedOut = false;
    // A later deadline waits for the timer to come due; an earlier one moves it.
    if (state_->armed != clock::time_point::max() && state_->deadline < state_->armed) {
        state_->armed = clock::time_point::max();
        state_->timer.cancel();
        if (state_->waits > 0)
            arm(state_);
    }
}

void TimedSocket::expires_never() {
    state_->deadline = clock::time_point::max();
    state_->timedOut = false;
}

void TimedSocket::beginWait() {
    ++state_->waits;
    if (state_->armed == clock::time_point::max())
        arm(state_);
}

// The error from a socket the timer closed is reported as a timeout; any other error passes
// through unchanged.
error_code TimedSocket::endWait(error_code ec) {
    --state_->waits;
    if (ec && state_->timedOut)
        return boost::beast::error::timeout;
    return ec;
}

void TimedSocket::arm(const std::shared_ptr<State>& state) {
    if (state->deadline == clock::time_point::max())
        return;
    state->armed = state->deadline;
    state->timer.expires_at(state->armed);
    // The handler keeps only a weak pointer, so a pending timer does not keep the state alive;
    // once the state is gone it does nothing.
    state->timer.async_wait([weak = std::weak_ptr<State>(state)](error_code ec) {
        const auto s = weak.lock();
        if (ec == net::error::operation_aborted || !s)
            return;
        s->armed = clock::time_point::max();
        if (s->waits == 0)
            return; // the next wait arms it again
        // A deadline moved later since arming: wait again for the new one.
        if (clock::now() < s->deadline)
            return arm(s);
        s->timedOut = true;
        error_code ignored;
        // Closing the socket makes the pending operations complete with an error, which endWait
        // turns into a timeout.
        s->socket.close(ignored);
    });
}

// ---- the BIO between OpenSSL and the stream's buffers ----

struct TlsBio {
    static TlsStream& stream(BIO* bio) { return *static_cast<TlsStream*>(BIO_get_data(bio)); }

    // Every byte is handed to the stream at once, so OpenSSL never sees a partial or retried
    // write.
    static int write(BIO* bio, const char* from, size_t size, size_t* written) {
        BIO_clear_retry_flags(bio);
        stream(bio).bioWrite(from, size);
        *written = size;
        return 1;
    }

    static int read(BIO* bio, char* into, size_t size, size_t* got) {
        BIO_clear_retry_flags(bio);
        bool retry = false;
        *got = stream(bio).bioRead(into, size, retry);
        if (retry)
            BIO_set_retry_read(bio);
        // An empty buffer before end of input sets the retry flag, which OpenSSL reports as
        // SSL_ERROR_WANT_READ; after end of input it returns 0 without retry.
        return *got > 0 ? 1 : 0;
    }

    static long control(BIO* bio, int command, long, void*) {
        switch (command) {
        case BIO_CTRL_FLUSH:
            return 1;
        case BIO_CTRL_PENDING:
            return static_cast<long>(stream(bio).inEnd_ - stream(bio).inBegin_);
        case BIO_CTRL_EOF:
            // End of input counts only once the peer has closed and every buffered byte has been
            // consumed.
            return stream(bio).eof_ && stream(bio).inBegin_ == stream(bio).inEnd_;
        default:
            return 0;
        }
    }

    static int create(BIO* bio) {
        BIO_set_init(bio, 1);
        return 1;
    }

    static BIO_METHOD* method() {
        // Built once; a function-local static is initialised only once even with several threads.
        static BIO_METHOD* const made = [] {
            BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "zumo tls");
            if (!m || !BIO_meth_set_write_ex(m, write) || !BIO_meth_set_read_ex(m, read) ||
                !BIO_meth_set_ctrl(m, control) || !BIO_meth_set_create(m, create))
                throw std::runtime_error("cannot make the TLS connection's I/O method");
            return m;
        }();
        return made;
    }
};

// ---- TlsStream ----

namespace {

// A record's worth, and what a read of the socket takes at most.
constexpr size_t kInputSize = 17 * 1024;

// The error queue must be empty before a call whose failure SSL_get_error explains.
void clearErrors() {
    if (ERR_peek_error() != 0)
        ERR_clear_error();
}

} // namespace

TlsStream::TlsStream(boost::beast::tcp_stream&& tcp, net::ssl::context& context)
    : socket_(tcp.release_socket()), ssl_(SSL_new(context.native_handle())) {
    BIO* bio = BIO_new(TlsBio::method());
    if (!ssl_ || !bio) {
        BIO_free(bio);
        SSL_free(ssl_);
        throw std::runtime_error("cannot start a TLS connection");
    }
    // The BIO keeps a raw pointer to this object, so it must stay at one address while ssl_ lives;
    // SSL_set_bio gives the BIO to ssl_, which frees it in SSL_free.
    BIO_set_data(bio, this);
    SSL_set_bio(ssl_, bio, bio);
    SSL_set_accept_state(ssl_);
    // Read records as they come, as many as the buffer holds, rather than header and body
    // apart; keep the record buffers between records (the connection holds no other copy of
    // them, unlike a pair of memory BIOs), and never renegotiate.
    SSL_set_read_ahead(ssl_, 1);
    SSL_clear_mode(ssl_, SSL_MODE_RELEASE_BUFFERS);
    SSL_set_options(ssl_, SSL_OP_NO_RENEGOTIATION);
    in_.resize(kInputSize);
}

TlsStream::~TlsStream() {
    SSL_free(ssl_);
}

void TlsStream::takeInput(const char* data, size_t size) {
    const net::mutable_buffer space = inputSpace();
    // Example: after compaction inEnd_ is 17000 in a 17408-byte buffer; 1000 new bytes exceed the
    // 408 free, so the buffer grows to 18000.
    if (space.size() < size) {
        in_.resize(inEnd_ + size);
    }
    std::memcpy(in_.data() + inEnd_, data, size);
    inEnd_ += size;
}

net::mutable_buffer TlsStream::inputSpace() {
    // Unread bytes move to the front so that free space is one block at the end.
    if (inBegin_ > 0) {
        std::memmove(in_.data(), in_.data() + inBegin_, inEnd_ - inBegin_);
        inEnd_ -= inBegin_;
        inBegin_ = 0;
    }
    if (inEnd_ == in_.size())
        in_.resize(in_.size() + kInputSize);
    return net::buffer(in_.data() + inEnd_, in_.size() - inEnd_);
}

size_t TlsStream::bioRead(char* into, size_t size, bool& retry) {
    const size_t n = std::min(size, inEnd_ - inBegin_);
    if (n == 0) {
        retry = !eof_;
        return 0;
    }
    std::memcpy(into, in_.data() + inBegin_, n);
    inBegin_ += n;
    // Resetting when drained leaves inputSpace nothing to move next time.
    if (inBegin_ == inEnd_)
        inBegin_ = inEnd_ = 0;
    return n;
}

TlsStream::Step TlsStream::step(Kind kind, void* data, size_t size) {
    Step result;
    int r = 0;
    size_t n = 0;
    switch (kind) {
    case Kind::Handshake:
        clearErrors();
        r = SSL_do_handshake(ssl_);
        break;
    case Kind::Read:
        if (size == 0)
            return result;
        // Without records at hand OpenSSL could only ask for input: read it first.
        if (inBegin_ == inEnd_ && !eof_ && !SSL_has_pending(ssl_)) {
            result.next = Step::NeedInput;
            return result;
        }
        clearErrors();
        r = SSL_read_ex(ssl_, data, size, &n);
        break;
    case Kind::Write:
        if (size == 0)
            return result;
        clearErrors();
        r = SSL_write_ex(ssl_, data, size, &n);
        break;
    case Kind::Shutdown:
        clearErrors();
        r = SSL_shutdown(ssl_);
        // SSL_shutdown returns 0 after sending close_notify; the second call waits for the peer's
        // and may report WANT_READ.
        if (r == 0) // close_notify sent: now wait for the peer's
            r = SSL_shutdown(ssl_);
        break;
    }
    // For a handshake or shutdown n stays 0, so bytes is 0.
    if (r > 0) {
        result.bytes = n;
        return result;
    }
    result.next = Step::Failed;
    const int error = SSL_get_error(ssl_, r);
    switch (error) {
    case SSL_ERROR_WANT_READ:
        result.next = Step::NeedInput;
        return result;
    case SSL_ERROR_ZERO_RETURN: // close_notify
        result.ec = net::error::eof;
        return result;
    case SSL_ERROR_SSL:
        // A peer that closed mid-record is reported as a truncated stream, not as an OpenSSL error
        // code.
        if (ERR_GET_REASON(ERR_peek_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING)
            result.ec = net::ssl::error::stream_truncated;
        else
            result.ec =
                error_code(static_cast<int>(ERR_peek_error()), net::error::get_ssl_category());
        break;
    case SSL_ERROR_SYSCALL:
        // With end of input seen, a SYSCALL failure means the peer closed without close_notify.
        result.ec = eof_ ? error_code(net::ssl::error::stream_truncated)
                         : error_code(net::ssl::error::unspecified_system_error);
        break;
    default:
        result.ec = net::ssl::error::unexpected_result;
        break;
    }
    // Clearing the queue here keeps the next call's SSL_get_error from reading this call's errors.
    ERR_clear_error();
    return result;
}

} // namespace zumoserver::session
