// TLS 1.3 connect and accept. The client pins the server's certificate by its
// fingerprint; the server takes any client certificate and reports its
// fingerprint, leaving trust to the caller.
#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/ssl/context.hpp>

#include "corvane/net/identity.hpp"
#include "corvane/net/net_error.hpp"
#include "corvane/net/tls_connection.hpp"

namespace corvane {

// The handshake failure text when the server's certificate is not the pinned one.
inline constexpr std::string_view PIN_MISMATCH_TEXT = "server certificate fingerprint does not match pinned value";

// How long one accepted connection may take for its TLS handshake.
inline constexpr std::chrono::seconds ACCEPT_HANDSHAKE_TIMEOUT{10};
// How long a connection to a server may take for its TLS handshake.
inline constexpr std::chrono::seconds CONNECT_HANDSHAKE_TIMEOUT{10};

// A connection after a completed handshake, with the fingerprint of the
// certificate the peer presented.
struct TlsEstablished {
  std::shared_ptr<TlsConnection> stream;
  std::string fingerprint;
};

// Connects to "host:port" (each resolved address in turn; "[v6]:port" accepted),
// presents `identity` as client certificate, sends the server name "corvane" and
// accepts the server only when its fingerprint equals normalize_fingerprint(pin);
// without a pin any server is accepted. TLS 1.3 only; TCP no-delay.
// The handshake is bounded by `handshake_timeout`, so a server that accepts the
// connection and never answers cannot hold the caller.
// Errors: Tls (own certificate or key unusable), Io (resolution, connection,
// handshake: "tls handshake eof", "tls handshake timed out", or a pin mismatch whose
// text carries PIN_MISMATCH_TEXT), NoPeerCert.
asio::awaitable<std::expected<TlsEstablished, NetError>> tls_connect(
    asio::any_io_executor executor, std::string_view address, const Identity& identity, std::optional<std::string> pin,
    std::chrono::steady_clock::duration handshake_timeout = CONNECT_HANDSHAKE_TIMEOUT);

// The server's TLS setup, built once from the identity and shared by every
// accepted connection: TLS 1.3 only, a client certificate required, any
// client certificate accepted.
class ServerTlsConfig {
 public:
  // Tls with the library's text when the certificate or key is unusable.
  static std::expected<ServerTlsConfig, NetError> create(const Identity& identity);
  const std::shared_ptr<asio::ssl::context>& context() const { return context_; }

 private:
  explicit ServerTlsConfig(std::shared_ptr<asio::ssl::context> c) : context_(std::move(c)) {}
  std::shared_ptr<asio::ssl::context> context_;
};

// Accepts the next TCP connection and turns on TCP no-delay. Io on failure.
asio::awaitable<std::expected<asio::ip::tcp::socket, NetError>> accept_tcp(asio::ip::tcp::acceptor& listener);

// The server side of the handshake on an accepted socket, bounded by `timeout`.
// Every failure (peer closing: "tls handshake eof", no client certificate,
// running out of time: "tls handshake timed out") is Io; NoPeerCert when the
// handshake completes without a client certificate. Run it in a task of its own
// per connection so that a stalled peer never holds up the next one.
asio::awaitable<std::expected<TlsEstablished, NetError>> tls_handshake_server(
    asio::ip::tcp::socket socket, ServerTlsConfig config,
    std::chrono::steady_clock::duration timeout = ACCEPT_HANDSHAKE_TIMEOUT);

// accept_tcp then tls_handshake_server, one connection at a time.
asio::awaitable<std::expected<TlsEstablished, NetError>> tls_accept(
    asio::ip::tcp::acceptor& listener, ServerTlsConfig config,
    std::chrono::steady_clock::duration timeout = ACCEPT_HANDSHAKE_TIMEOUT);

}  // namespace corvane
