// The sessions of plain HTTP connections.
#include "server/HttpSession.h"

namespace zumoserver::session {

// Hands a plain connection, with the bytes already read and its connection count, to an HTTP
// session over bare TCP.
void startPlainSession(ServerContext& ctx, beast::tcp_stream&& tcp, beast::flat_buffer&& buffer,
                       ConnectionSlot&& slot) {
    // The temporary shared_ptr ends here; from start() on the session keeps itself alive.
    std::make_shared<HttpSession<beast::tcp_stream>>(ctx, std::move(tcp), std::move(buffer),
                                                     std::move(slot))
        ->start();
}

} // namespace zumoserver::session
