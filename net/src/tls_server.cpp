/*
 * Brings one client at a time from a TCP listener through the TLS handshake to a TlsEstablished.
 * tls_accept runs accept_tcp and then tls_handshake_server, which also work separately; a failed
 * step ends the chain with its NetError.
 */
#include <asio/experimental/as_tuple.hpp>
#include <asio/ssl/verify_context.hpp>
#include <asio/use_awaitable.hpp>

#include "corvane/net/tls.hpp"
#include "tls_common.hpp"

namespace corvane {

// As the callback accepts whatever certificate comes, a finished handshake shows only that the
// client holds that certificate's private key. Callers must check the fingerprint before trusting
// the peer.
std::expected<ServerTlsConfig, NetError> ServerTlsConfig::create(const Identity& identity) {
  auto ctx = detail::make_tls_context(asio::ssl::context::tls_server, identity);
  if (!ctx) return std::unexpected(ctx.error());
  // A client certificate is required; any is accepted here, trust is decided
  // afterwards from its fingerprint.
  (*ctx)->set_verify_mode(asio::ssl::verify_peer | asio::ssl::verify_fail_if_no_peer_cert);
  (*ctx)->set_verify_callback([](bool, asio::ssl::verify_context&) { return true; });
  return ServerTlsConfig(std::move(*ctx));
}

asio::awaitable<std::expected<asio::ip::tcp::socket, NetError>> accept_tcp(asio::ip::tcp::acceptor& listener) {
  auto [ec, socket] = co_await listener.async_accept(asio::experimental::as_tuple(asio::use_awaitable));
  if (ec) co_return std::unexpected(NetError::io(ec));
  socket.set_option(asio::ip::tcp::no_delay(true), ec);
  if (ec) co_return std::unexpected(NetError::io(ec));
  // A structured binding is not moved implicitly on return, and a socket cannot be copied, so the
  // move is spelled out.
  co_return std::move(socket);
}

asio::awaitable<std::expected<TlsEstablished, NetError>> tls_handshake_server(
    asio::ip::tcp::socket socket, ServerTlsConfig config, std::chrono::steady_clock::duration timeout) {
  auto conn = TlsConnection::create(std::move(socket), config.context());
  auto ec = co_await conn->handshake(TlsConnection::Stream::server, timeout);
  if (ec) co_return std::unexpected(detail::handshake_error(ec));
  co_return detail::established(std::move(conn));
}

// The timeout covers the handshake alone: the wait for a client has no limit, and a timeout of
// zero or less starts no timer. The listener is held by reference and must outlive the coroutine.
asio::awaitable<std::expected<TlsEstablished, NetError>> tls_accept(asio::ip::tcp::acceptor& listener,
                                                                    ServerTlsConfig config,
                                                                    std::chrono::steady_clock::duration timeout) {
  auto socket = co_await accept_tcp(listener);
  if (!socket) co_return std::unexpected(socket.error());
  co_return co_await tls_handshake_server(std::move(*socket), std::move(config), timeout);
}

}  // namespace corvane
