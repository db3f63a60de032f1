#pragma once
// Where a connection's HTTP session begins once its first bytes told plain HTTP from TLS. The
// session code is the build's heaviest (Beast's HTTP and TLS layers), so each stream kind has a
// file of its own (SessionPlain.cpp, SessionTls.cpp) and the two compile side by side.
#include "server/ServerContext.h"

#include <boost/beast/core.hpp>
#include <chrono>
#include <cstddef>

namespace zumoserver::session {

// How long a connection may stay silent.
constexpr auto kIdleTimeout = std::chrono::seconds(30);
// What a connection may hold of a request before it is parsed: the header, a chunk header with
// its extensions, or the trailer must fit, or the request is refused.
constexpr std::size_t kBufferedLimit = 64 * 1024;

// Serves the connection's requests until the peer goes away; the session keeps itself alive.
// ABuffer holds what was read to tell the kinds apart.
void startPlainSession(ServerContext& ctx, boost::beast::tcp_stream&& tcp,
                       boost::beast::flat_buffer&& buffer, ConnectionSlot&& slot);
void startTlsSession(ServerContext& ctx, boost::beast::tcp_stream&& tcp,
                     boost::beast::flat_buffer&& buffer, ConnectionSlot&& slot);

} // namespace zumoserver::session
