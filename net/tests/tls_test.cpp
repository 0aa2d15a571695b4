/*
 * Checks our TLS client and server against each other, and each against a peer that stalls or
 * hangs up, all over loopback. Where both ends shake hands, the accept is started in the
 * background, the connect is run to its end, and only then is the server's result collected.
 * Successes are judged by the fingerprints or results the ends report, failures by the error's
 * text, as different causes share the kind Io.
 */
#include "corvane/net/tls.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include "corvane/net/framed.hpp"
#include "corvane/testing/eventually.hpp"
#include "test_support.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::Runtime;

// Turns "a1b2c3" into "A1:B2:C3": a colon goes before each even index except 0. The cast to
// unsigned char is needed because toupper is undefined for negative values.
std::string upper_with_colons(const std::string& fp) {
  std::string out;
  for (std::size_t i = 0; i < fp.size(); ++i) {
    if (i && i % 2 == 0) out += ':';
    out += static_cast<char>(std::toupper(static_cast<unsigned char>(fp[i])));
  }
  return out;
}

// The server's fingerprint is put in by the test body, which also replaces "server_space"; other
// pins are used as they stand. `upper` has an effect only together with "server".
struct PinCase {
  std::string label;
  std::optional<std::string> pin;  // "server" stands for the server's fingerprint
  bool upper = false;
  bool accepted = true;
};

class TlsPinning : public ::testing::TestWithParam<PinCase> {};

TEST_P(TlsPinning, ClientAcceptsOnlyThePinnedServer) {
  Runtime rt;
  const auto& c = GetParam();
  const std::string server_fp = test::server_identity().fingerprint();
  std::optional<std::string> pin = c.pin;
  // An empty optional compares unequal to both placeholders, so the unpinned case reaches
  // tls_connect without a pin.
  if (pin == "server") pin = c.upper ? upper_with_colons(server_fp) : server_fp;
  // Case and colons in a pin are tolerated, but an extra space must make it mismatch.
  if (pin == "server_space") pin = server_fp + " ";

  auto listener = test::local_listener(rt.executor());
  auto config = ServerTlsConfig::create(test::server_identity());
  ASSERT_TRUE(config);
  auto accepted = rt.start(tls_accept(listener, *config));
  auto connected = rt.run(tls_connect(rt.executor(), test::address_of(listener), test::client_identity(), pin));
  ASSERT_EQ(accepted.wait_for(10s), std::future_status::ready);
  auto server_side = accepted.get();

  if (c.accepted) {
    ASSERT_TRUE(connected) << connected.error().display();
    EXPECT_EQ(connected->fingerprint, server_fp);
    ASSERT_TRUE(server_side) << server_side.error().display();
    EXPECT_EQ(server_side->fingerprint, test::client_identity().fingerprint());
  } else {
    ASSERT_FALSE(connected);
    EXPECT_EQ(connected.error().kind(), NetError::Kind::Io);
    EXPECT_NE(connected.error().display().find(PIN_MISMATCH_TEXT), std::string::npos) << connected.error().display();
    EXPECT_FALSE(server_side);  // the server saw the client's alert, no data was exchanged
  }
}

INSTANTIATE_TEST_SUITE_P(Pins, TlsPinning,
                         ::testing::Values(PinCase{"exact", "server"}, PinCase{"upper_colons", "server", true},
                                           PinCase{"unpinned", std::nullopt},
                                           PinCase{"wrong", std::string(64, 'a'), false, false},
                                           PinCase{"trailing_space", "server_space", false, false}),
                         [](const auto& info) { return info.param.label; });

TEST(Tls, ServerClosingDuringHandshakeIsHandshakeEof) {
  Runtime rt;
  auto listener = test::local_listener(rt.executor());
  // The peer accepts TCP and closes without sending a byte, so the client has a connection and
  // loses it in mid-handshake, unlike a refused connect.
  auto closer = rt.start([](asio::ip::tcp::acceptor& l) -> asio::awaitable<void> {
    auto s = co_await l.async_accept(asio::use_awaitable);
    s.close();
  }(listener));
  auto connected =
      rt.run(tls_connect(rt.executor(), test::address_of(listener), test::client_identity(), std::nullopt));
  ASSERT_FALSE(connected);
  EXPECT_EQ(connected.error().display(), "io: tls handshake eof");
  // The coroutine uses the listener by reference, so it has to be over before the listener is
  // destroyed.
  closer.wait();
}

// The cases fail at different stages: a port just given up has no listener, "no-port" fails as an
// address before any connect, and the bracketed IPv6 address parses but finds nothing listening.
TEST(Tls, AddressFailures) {
  Runtime rt;
  auto refused = test::local_listener(rt.executor());
  std::string addr = test::address_of(refused);
  refused.close();
  struct Case {
    std::string address;
    std::string display_part;
  };
  for (const auto& c :
       std::vector<Case>{{addr, "refused"}, {"no-port", "invalid socket address"}, {"[::1]:1", "refused"}}) {
    auto r = rt.run(tls_connect(rt.executor(), c.address, test::client_identity(), std::nullopt));
    ASSERT_FALSE(r) << c.address;
    EXPECT_EQ(r.error().kind(), NetError::Kind::Io);
    EXPECT_NE(r.error().display().find(c.display_part), std::string::npos) << r.error().display();
  }
}

TEST(Tls, AServerThatNeverAnswersTheHandshakeTimesOut) {
  // The listener's kernel completes TCP; nothing ever answers the ClientHello.
  Runtime rt;
  auto silent = test::local_listener(rt.executor());
  EXPECT_EQ(CONNECT_HANDSHAKE_TIMEOUT, 10s);
  const auto start = std::chrono::steady_clock::now();
  // The explicit 500 ms replaces the 10 s default, which is checked above without being waited
  // for.
  auto r = rt.run(tls_connect(rt.executor(), test::address_of(silent), test::client_identity(), std::nullopt, 500ms));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "io: tls handshake timed out");
  EXPECT_GE(std::chrono::steady_clock::now() - start, 500ms);
}

TEST(Tls, LocalhostTriesEachResolvedAddress) {
  // "localhost" resolves to ::1 and 127.0.0.1; only the IPv4 listener exists.
  Runtime rt;
  auto listener = test::local_listener(rt.executor());
  auto config = ServerTlsConfig::create(test::server_identity());
  auto accepted = rt.start(tls_accept(listener, *config));
  auto port = std::to_string(listener.local_endpoint().port());
  auto connected = rt.run(tls_connect(rt.executor(), "localhost:" + port, test::client_identity(), std::nullopt));
  ASSERT_TRUE(connected) << connected.error().display();
  ASSERT_EQ(accepted.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(accepted.get());
}

TEST(Tls, StalledPeerDoesNotHoldUpTheNextConnection) {
  struct Outcome {
    std::string result;
    std::chrono::steady_clock::time_point at;
  };
  std::mutex mu;
  std::vector<Outcome> outcomes;
  std::atomic<int> accepted{0};
  auto config = *ServerTlsConfig::create(test::server_identity());
  Runtime rt;  // stopped before the objects above go away
  auto listener = test::local_listener(rt.executor());
  // The accept loop: each handshake runs in a task of its own, bounded to 1.5 s.
  asio::co_spawn(
      rt.executor(),
      [&]() -> asio::awaitable<void> {
        // Takes exactly the two connections of this test, the stalled one and the good one, then
        // ends.
        for (int i = 0; i < 2; ++i) {
          auto socket = co_await accept_tcp(listener);
          if (!socket) co_return;
          ++accepted;
          // Spawned rather than awaited: awaiting the stalled handshake here would keep the second
          // connection from being accepted for 1.5 s.
          asio::co_spawn(
              rt.executor(),
              [&, s = std::move(*socket)]() mutable -> asio::awaitable<void> {
                auto r = co_await tls_handshake_server(std::move(s), config, 1500ms);
                // The test's thread reads the outcomes while handshake tasks may still be adding
                // theirs.
                std::lock_guard lk(mu);
                outcomes.push_back({r ? "ok" : r.error().display(), std::chrono::steady_clock::now()});
              },
              asio::detached);
        }
      },
      asio::detached);

  // Stays open until the test ends, so its handshake ends by the time limit and not by end of
  // stream.
  asio::ip::tcp::socket stalled(rt.executor());
  stalled.connect(listener.local_endpoint());  // never says anything
  // Makes sure the stalled connection was accepted first, so the good one really comes in behind
  // it.
  ASSERT_TRUE(testing::eventually([&] { return accepted == 1; }, 5s));
  auto start = std::chrono::steady_clock::now();
  auto second = rt.run(tls_connect(rt.executor(), test::address_of(listener), test::client_identity(), std::nullopt));
  ASSERT_TRUE(second) << second.error().display();
  // The bound lies below the 1.5 s handshake limit, so a server that handled connections one after
  // another would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);

  EXPECT_TRUE(testing::eventually(
      [&] {
        std::lock_guard lk(mu);
        return outcomes.size() == 2;
      },
      5s));
  std::lock_guard lk(mu);
  ASSERT_EQ(outcomes.size(), 2u);
  // Outcomes are in order of completion, not of acceptance: the second connection succeeds at once
  // and takes index 0, while the first times out later and takes index 1.
  EXPECT_EQ(outcomes[0].result, "ok");
  EXPECT_EQ(outcomes[1].result, "io: tls handshake timed out");
  EXPECT_LT(outcomes[0].at, outcomes[1].at);
}

}  // namespace
}  // namespace corvane
