/*
 * Builds the fixtures the transport tests share: identities made on first use, a client and a
 * server joined over loopback TLS, and helpers that push raw bytes through that link or count what
 * comes out. connect_pair runs the accept in the background while it blocks on the connect, since
 * neither handshake can finish without the other end. It throws when setup fails, so a caller that
 * gets a pair has both handshakes behind it.
 */
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <asio/use_awaitable.hpp>

#include "corvane/proto/codec.hpp"

namespace corvane::test {

const Identity& server_identity() {
  static const Identity id = *generate_identity("test-server");
  return id;
}

const Identity& client_identity() {
  static const Identity id = *generate_identity("test-client");
  return id;
}

asio::ip::tcp::acceptor local_listener(asio::any_io_executor ex) {
  return asio::ip::tcp::acceptor(ex, {asio::ip::make_address("127.0.0.1"), 0});
}

std::string address_of(const asio::ip::tcp::acceptor& listener) {
  return "127.0.0.1:" + std::to_string(listener.local_endpoint().port());
}

TlsPair connect_pair(testing::Runtime& rt) {
  auto listener = local_listener(rt.executor());
  auto config = ServerTlsConfig::create(server_identity());
  if (!config) throw std::runtime_error(config.error().display());
  auto server = rt.start(tls_accept(listener, *config));
  auto client =
      rt.run(tls_connect(rt.executor(), address_of(listener), client_identity(), server_identity().fingerprint()));
  if (!client) throw std::runtime_error(client.error().display());
  // In TLS 1.3 the client is done before the server has checked the client's last messages, so the
  // accept may still be running here.
  if (server.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
    throw std::runtime_error("accept timed out");
  auto accepted = server.get();
  if (!accepted) throw std::runtime_error(accepted.error().display());
  return {std::move(*accepted), std::move(*client)};
}

testing::Process start_child(const std::vector<std::string>& argv) {
  testing::ProcessOptions options;
  options.argv = argv;
  options.pipe_stdin = true;
  options.pipe_output = true;
  return testing::Process::start(options);
}

std::vector<std::uint8_t> frame_of(const Message& m) { return *encode_frame(m); }

void FramedLink::send_raw(std::vector<std::uint8_t> bytes) {
  // Connection and bytes are parameters, so the coroutine frame holds them for the whole write;
  // asio::buffer only points at the bytes.
  auto ec = rt.run([](auto conn, auto b) -> asio::awaitable<asio::error_code> {
    co_return co_await conn->write_all(asio::buffer(b));
  }(pair.client.stream, std::move(bytes)));
  ASSERT_FALSE(ec) << ec.message();
}

// The count can exceed `want`, as a read takes up to 64 KiB whatever is still due: with 100
// wanted, a read of 150 returns 150.
asio::awaitable<std::size_t> read_bytes(std::shared_ptr<TlsConnection> conn, std::size_t want) {
  std::vector<std::uint8_t> buffer(64 * 1024);
  std::size_t got = 0;
  while (got < want) {
    auto [ec, n] = co_await conn->read_some(asio::buffer(buffer));
    if (ec || n == 0) break;
    got += n;
  }
  co_return got;
}

}  // namespace corvane::test
