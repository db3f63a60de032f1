// A new connection: its first bytes tell TLS from plain HTTP, then the session of that kind
// serves it.
#include "server/Session.h"

#include "server/SessionStart.h"

#include <boost/beast/core/detect_ssl.hpp>
#include <memory>

namespace zumoserver {

namespace beast = boost::beast;
using tcp = boost::asio::ip::tcp;

namespace {

// Reads the first bytes of a connection to tell TLS from plain HTTP.
class Detector : public std::enable_shared_from_this<Detector> {
public:
    Detector(ServerContext& ctx, tcp::socket socket)
        : ctx_(ctx), slot_(ctx.connections), stream_(std::move(socket)) {}

    void run() {
        stream_.expires_after(session::kIdleTimeout);
        beast::async_detect_ssl(stream_, buffer_,
                                [self = shared_from_this()](beast::error_code ec, bool tls) {
                                    self->onDetect(ec, tls);
                                });
    }

private:
    void onDetect(beast::error_code ec, bool tls) {
        if (ec) {
            stream_.socket().close(ec);
            return;
        }
        if (tls)
            session::startTlsSession(ctx_, std::move(stream_), std::move(buffer_),
                                     std::move(slot_));
        else
            session::startPlainSession(ctx_, std::move(stream_), std::move(buffer_),
                                       std::move(slot_));
    }

    ServerContext& ctx_;
    ConnectionSlot slot_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_{session::kBufferedLimit}; // the connection's session takes it over
};

} // namespace

void serveConnection(ServerContext& ctx, tcp::socket socket) {
    std::make_shared<Detector>(ctx, std::move(socket))->run();
}

} // namespace zumoserver
