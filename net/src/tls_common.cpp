/*
 * Prepares the TLS context for an identity and turns the end of a handshake into a result, either
 * a described error or the connection with its peer's fingerprint. The context is built step by
 * step and the first failing step is returned, so an unusable identity shows up before it serves a
 * connection.
 */
#include "tls_common.hpp"

#include <asio/error.hpp>
#include <asio/ssl/error.hpp>

#include "corvane/net/fingerprint.hpp"
#include "openssl_util.hpp"

namespace corvane::detail {

std::expected<std::shared_ptr<asio::ssl::context>, NetError> make_tls_context(asio::ssl::context::method method,
                                                                              const Identity& identity) {
  auto ctx = std::make_shared<asio::ssl::context>(method);
  SSL_CTX* native = ctx->native_handle();
  if (!SSL_CTX_set_min_proto_version(native, TLS1_3_VERSION) || !SSL_CTX_set_max_proto_version(native, TLS1_3_VERSION))
    return std::unexpected(NetError::tls(ossl::error_text("restricting to TLS 1.3")));
  // No session resumption is used: send no tickets.
  SSL_CTX_set_num_tickets(native, 0);

  asio::error_code ec;
  // The asn1 format is plain DER, the form in which an Identity holds both parts.
  ctx->use_certificate(asio::buffer(identity.cert_der), asio::ssl::context::asn1, ec);
  if (ec) return std::unexpected(NetError::tls("invalid certificate: " + ec.message()));
  ctx->use_private_key(asio::buffer(identity.key_der), asio::ssl::context::asn1, ec);
  if (ec) return std::unexpected(NetError::tls("invalid private key: " + ec.message()));
  // Certificate and key are stored in separate files, so one may have been replaced without the
  // other.
  if (SSL_CTX_check_private_key(native) != 1)
    return std::unexpected(NetError::tls(ossl::error_text("private key does not match the certificate")));
  return ctx;
}

NetError handshake_error(const asio::error_code& ec) {
  // A peer that closes while our first message is on its way answers it with a
  // reset instead of an end of stream: the same event.
  if (ec == asio::error::eof || ec == asio::ssl::error::stream_truncated || ec == asio::error::connection_reset)
    return NetError::io("tls handshake eof", ec);
  // Every branch keeps the original code, so callers can still test it whatever the text says.
  if (ec == asio::error::timed_out) return NetError::io("tls handshake timed out", ec);
  return NetError::io(ec);
}

std::expected<TlsEstablished, NetError> established(std::shared_ptr<TlsConnection> conn) {
  // Read before the connection is moved into the result. A handshake can succeed without a peer
  // certificate, and then there is nothing to identify the peer by.
  auto der = conn->peer_certificate_der();
  if (!der || der->empty()) return std::unexpected(NetError::no_peer_cert());
  return TlsEstablished{std::move(conn), cert_fingerprint(*der)};
}

}  // namespace corvane::detail
