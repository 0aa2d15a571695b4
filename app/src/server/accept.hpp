// The server's side of every client connection: the accept task admits trusted
// TLS clients and numbers their connections; one serve_client task per connection
// runs the greeting and hands every received message to the server loop.
#pragma once

#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <vector>

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>

#include "corvane/core/channel.hpp"
#include "corvane/core/config.hpp"
#include "corvane/net/tls.hpp"
#include "corvane/net/tls_connection.hpp"
#include "server/pending_connections.hpp"
#include "server/server_state.hpp"

namespace corvane {

// Normalised fingerprint (lower case, no ':') -> trusted client name.
using TrustedClients = std::unordered_map<std::string, std::string>;

// In file order, so a later entry with the same fingerprint wins.
TrustedClients trusted_by_fingerprint(const std::vector<TrustedPeer>& peers);

// Accepts connections until `stop` is requested (run it with spawn_stoppable). Each
// handshake runs in a task of its own (bounded in time, and ended by the stop as
// well as each connection's session), so a stalled peer never holds up the next one. Connections
// are numbered from 1 in the order they pass the trust check. At most
// MAX_PENDING_CONNECTIONS connections (MAX_PENDING_PER_ADDRESS from one address) are
// in their handshake or greeting at once; one more is closed at once with the WARN
// "refused a connection from {}: {}". A failed accept is followed by a pause (10 ms,
// doubling up to 1 s while the failures go on).
asio::awaitable<void> accept_clients(asio::ip::tcp::acceptor listener, ServerTlsConfig tls, TrustedClients trusted,
                                     std::string self_name, Sender<SessionEvent> events, std::stop_token stop = {});

// One admitted connection: Hello in (within 10 s), Welcome out, writer started,
// Connected reported, then every message but Heartbeat reported until the end. The
// monitors of Hello and ScreensChanged are limited (reported_monitors.hpp) before
// the loop sees them. `greeting` is given back once Welcome is written. The
// connection closes when its writer ends, which the loop causes by dropping the
// client's link.
asio::awaitable<void> serve_client(std::shared_ptr<TlsConnection> conn, std::string name, std::string self_name,
                                   std::string addr, Sender<SessionEvent> events, std::uint64_t number,
                                   PendingConnections::Slot greeting = {});

}  // namespace corvane
