// Helpers for the role tests: identities and a free port on 127.0.0.1. Captured
// log lines and the (leaked) runtime are corvane::testing's.
#pragma once

#include <string>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include "corvane/net/identity.hpp"
#include "corvane/testing/log_capture.hpp"
#include "corvane/testing/runtime.hpp"

namespace corvane::test {

inline const Identity& identity_of(const char* which) {
  static const Identity server = *generate_identity("desk");
  static const Identity client = *generate_identity("laptop");
  static const Identity stranger = *generate_identity("stranger");
  static const Identity tablet = *generate_identity("tablet");
  static const Identity phone = *generate_identity("phone");
  std::string w = which;
  return w == "desk"     ? server
         : w == "laptop" ? client
         : w == "tablet" ? tablet
         : w == "phone"  ? phone
                         : stranger;
}

// A port on 127.0.0.1 that was free a moment ago.
inline int free_port() {
  asio::io_context io;
  asio::ip::tcp::acceptor a(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  return a.local_endpoint().port();
}

// 127.0.0.1:`port`.
inline asio::ip::tcp::endpoint loopback(int port) {
  return {asio::ip::address_v4::loopback(), static_cast<std::uint16_t>(port)};
}

}  // namespace corvane::test
