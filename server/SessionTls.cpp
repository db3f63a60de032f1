// The sessions of TLS connections.
#include "server/HttpSession.h"
#include "server/TlsStream.h"

namespace zumoserver::session {

// Hands a TLS connection, its already read bytes and its connection count to an HTTP session over
// TlsStream.
void startTlsSession(ServerContext& ctx, beast::tcp_stream&& tcp, beast::flat_buffer&& buffer,
                     ConnectionSlot&& slot) {
    // The arguments are the same as for plain sessions and only the stream type differs; the
    // session keeps itself alive.
    std::make_shared<HttpSession<TlsStream>>(ctx, std::move(tcp), std::move(buffer),
                                             std::move(slot))
        ->start();
}

} // namespace zumoserver::session
