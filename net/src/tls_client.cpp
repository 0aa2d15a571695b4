/*
 * Connects to a server over TLS and, when a pin is given, accepts it only if its own certificate
 * has that fingerprint. tls_connect prepares the context, resolves the host, tries the addresses
 * in turn until one connects, and then runs the handshake. The verify callback and tls_connect
 * share a PinCheck: the callback notes a mismatch during the handshake, and tls_connect reads it
 * afterwards to tell a wrong pin from other failures.
 */
#include <asio/cancellation_state.hpp>
#include <asio/connect.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/ssl/verify_context.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "corvane/net/fingerprint.hpp"
#include "corvane/net/tls.hpp"
#include "tls_common.hpp"

namespace corvane {

namespace {

// Makes an operation return its error code as a value instead of throwing it.
constexpr auto as_tuple_awaitable = asio::experimental::as_tuple(asio::use_awaitable);

// What the pinning verifier saw, read after a failed handshake.
struct PinCheck {
  std::optional<std::string> pin;  // normalised; none: accept any server
  bool mismatch = false;
};

// Accepts the end-entity certificate only when its fingerprint is the pin.
// Chain, names, dates and the rest are not looked at.
void install_pinning(asio::ssl::context& ctx, std::shared_ptr<PinCheck> check) {
  // Without verify_peer a client's handshake would go on even after the callback returned false.
  ctx.set_verify_mode(asio::ssl::verify_peer);
  // The unnamed bool is OpenSSL's own verdict, which is false for a self-signed certificate it
  // does not know. Returning true overrides it.
  ctx.set_verify_callback([check](bool, asio::ssl::verify_context& vc) {
    X509_STORE_CTX* store = vc.native_handle();
    // Depth 0 is the server's own certificate; greater depths are its issuers, which the pin says
    // nothing about.
    if (X509_STORE_CTX_get_error_depth(store) != 0 || !check->pin) return true;
    X509* cert = X509_STORE_CTX_get_current_cert(store);
    int len = cert ? i2d_X509(cert, nullptr) : 0;
    // A certificate that is absent or cannot be encoded falls through and counts as a mismatch.
    if (len > 0) {
      std::vector<std::uint8_t> der(static_cast<std::size_t>(len));
      unsigned char* p = der.data();
      i2d_X509(cert, &p);
      if (cert_fingerprint(der) == *check->pin) return true;
    }
    check->mismatch = true;
    X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
    return false;
  });
}

// "host:port" or "[v6]:port" split at the last colon.
bool split_address(std::string_view address, std::string& host, std::string& port) {
  // "[::1]:443" gives "::1" and "443". An IPv6 address needs the brackets, as its own last colon
  // would otherwise be taken for the separator. Whether the port means anything is left to the
  // resolver.
  auto colon = address.rfind(':');
  if (colon == std::string_view::npos || colon + 1 == address.size()) return false;
  host = std::string(address.substr(0, colon));
  port = std::string(address.substr(colon + 1));
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return !host.empty();
}

}  // namespace

asio::awaitable<std::expected<TlsEstablished, NetError>> tls_connect(
    asio::any_io_executor executor, std::string_view address, const Identity& identity, std::optional<std::string> pin,
    std::chrono::steady_clock::duration handshake_timeout) {
  // The whole TLS setup is done before any connection is attempted.
  auto ctx = detail::make_tls_context(asio::ssl::context::tls_client, identity);
  if (!ctx) co_return std::unexpected(ctx.error());
  auto check = std::make_shared<PinCheck>();
  // The callback compares strings exactly, so a pin written with colons or capitals has to be
  // brought into cert_fingerprint's form first.
  if (pin) check->pin = normalize_fingerprint(*pin);
  install_pinning(**ctx, check);

  std::string host, port;
  if (!split_address(address, host, port)) co_return std::unexpected(NetError::io("invalid socket address"));
  // A cancellation that came while no cancellable operation ran (the name's
  // resolution is not one) ends the connect before its next step.
  const auto cancelled = []() -> asio::awaitable<bool> {
    const asio::cancellation_state state = co_await asio::this_coro::cancellation_state;
    co_return state.cancelled() != asio::cancellation_type::none;
  };
  const auto aborted = [] { return std::unexpected(NetError::io(asio::error::operation_aborted)); };
  asio::ip::tcp::resolver resolver(executor);
  auto [rerr, results] = co_await resolver.async_resolve(host, port, as_tuple_awaitable);
  if (rerr) co_return std::unexpected(NetError::io(rerr));
  if (results.empty()) co_return std::unexpected(NetError::io("could not resolve to any address"));

  asio::ip::tcp::socket socket(executor);
  asio::error_code last;
  bool connected = false;
  for (const auto& entry : results) {
    if (co_await cancelled()) co_return aborted();
    // Each address gets a fresh socket, which async_connect opens for that address's family; a
    // failed one is closed as it goes out of scope.
    asio::ip::tcp::socket attempt(executor);
    auto [cerr] = co_await attempt.async_connect(entry.endpoint(), as_tuple_awaitable);
    if (!cerr) {
      socket = std::move(attempt);
      connected = true;
      break;
    }
    // If no address answers, the caller sees the error of the last one tried.
    last = cerr;
  }
  if (!connected) co_return std::unexpected(NetError::io(last));

  asio::error_code ec;
  // Small writes go out at once instead of waiting for earlier data to be acknowledged.
  socket.set_option(asio::ip::tcp::no_delay(true), ec);
  if (ec) co_return std::unexpected(NetError::io(ec));

  auto conn = TlsConnection::create(std::move(socket), *ctx);
  // The name travels in the first handshake message, so it must be set before the handshake. It is
  // the same whatever host was dialled.
  if (!SSL_set_tlsext_host_name(conn->native_handle(), std::string(TLS_SERVER_NAME).c_str()))
    co_return std::unexpected(NetError::tls("cannot set the server name"));
  ec = co_await conn->handshake(TlsConnection::Stream::client, handshake_timeout);
  if (ec) {
    // The error code alone would only report a failed verification; the added text names the pin
    // as the reason.
    if (check->mismatch)
      co_return std::unexpected(NetError::io(ec.message() + ": " + std::string(PIN_MISMATCH_TEXT), ec));
    co_return std::unexpected(detail::handshake_error(ec));
  }
  co_return detail::established(std::move(conn));
}

}  // namespace corvane
