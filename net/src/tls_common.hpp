// Pieces shared by the client and the server side of the TLS setup.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include <asio/ssl/context.hpp>

#include "corvane/net/identity.hpp"
#include "corvane/net/net_error.hpp"
#include "corvane/net/tls.hpp"

namespace corvane::detail {

// A TLS 1.3-only context presenting `identity` (a one-certificate chain with its
// PKCS#8 key). Tls when the library refuses the certificate or the key.
std::expected<std::shared_ptr<asio::ssl::context>, NetError> make_tls_context(asio::ssl::context::method method,
                                                                              const Identity& identity);

// A handshake failure as NetError Io ("tls handshake eof" when the peer closed,
// with or without a reset).
NetError handshake_error(const asio::error_code& ec);

// The peer's certificate fingerprint after a handshake, or NoPeerCert.
std::expected<TlsEstablished, NetError> established(std::shared_ptr<TlsConnection> conn);

}  // namespace corvane::detail
