#pragma once
// One client connection: detects TLS by its first byte, then serves HTTP/1.1 requests
// (API calls, content GET/PUT, the control endpoint) until the peer goes away.
#include "server/ServerContext.h"

#include <boost/asio/ip/tcp.hpp>

namespace zumoserver {

// Takes a freshly accepted socket and serves it; the session keeps itself alive.
void serveConnection(ServerContext& ctx, boost::asio::ip::tcp::socket socket);

} // namespace zumoserver
