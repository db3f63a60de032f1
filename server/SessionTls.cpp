// The sessions of TLS connections.
#include "server/HttpSession.h"

namespace zumoserver::session {

void startTlsSession(ServerContext& ctx, beast::tcp_stream&& tcp, beast::flat_buffer&& buffer,
                     ConnectionSlot&& slot) {
    std::make_shared<HttpSession<beast::ssl_stream<beast::tcp_stream>>>(
        ctx, std::move(tcp), std::move(buffer), std::move(slot))
        ->start();
}

} // namespace zumoserver::session
