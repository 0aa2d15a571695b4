// The client session against a scripted server that it pins: what a hostile server
// can make it inject and log.
#include "client/client_session.hpp"

#include <gtest/gtest.h>

#include <limits>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include "corvane/platform/scripted.hpp"
#include "fake_peer.hpp"
#include "role_test_support.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
constexpr std::int32_t MAX = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t MIN = std::numeric_limits<std::int32_t>::min();

// A server on 127.0.0.1 that takes one connection, reads its Hello and writes the
// given frames.
asio::awaitable<void> scripted_server(asio::ip::tcp::acceptor listener, std::vector<Message> frames) {
  auto accepted = co_await tls_accept(listener, *ServerTlsConfig::create(test::identity_of("desk")));
  if (!accepted) co_return;
  auto [read_half, write_half] = split(accepted->stream);
  FramedReader reader(std::move(read_half));
  auto hello = co_await reader.read_frame();
  if (!hello || !*hello) co_return;
  for (const Message& m : frames) {
    if (!co_await write_frame(write_half, m)) co_return;
  }
  // Kept open until the client ends the session.
  (void)co_await reader.read_frame();
}

class ClientSession : public ::testing::Test {
 protected:
  // Runs one session against a server that answers with `frames`.
  Result<void> session(std::vector<Message> frames) {
    asio::ip::tcp::acceptor listener(rt.executor(), asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    config.name = "laptop";
    config.client = ClientConfig{"127.0.0.1:" + std::to_string(listener.local_endpoint().port()), pin};
    asio::co_spawn(rt.executor(), scripted_server(std::move(listener), std::move(frames)), asio::detached);
    auto waker = std::make_shared<Waker>(rt.executor());
    RoleServices services;  // no clipboard, no control port, no download folder
    ScriptedInjector& inject = *injector;
    ScriptedMonitors& listed = *monitors;
    ClientSessionContext ctx{config, test::identity_of("laptop"), pin, inject, listed, services, waker};
    return rt.run(client_session(std::move(ctx)), 15s);
  }

  testing::LogCapture logs;
  testing::Runtime rt;
  Config config;
  const std::string pin = test::identity_of("desk").fingerprint();
  std::shared_ptr<ScriptedInjector> injector = std::make_shared<ScriptedInjector>();
  std::shared_ptr<ScriptedMonitors> monitors = std::make_shared<ScriptedMonitors>(
      std::vector<Monitor>{Monitor{"A", {0, 0, 1920, 1080}, true}, Monitor{"B", {1920, 0, 1280, 1024}, false}});
};

TEST_F(ClientSession, WheelAmountsAndPositionsStayWithinBounds) {
  const auto ended = session({
      msg::Welcome{PROTOCOL_VERSION, "desk"},
      msg::Wheel{0, MAX},
      msg::Wheel{MIN, -240},
      msg::MouseMove{MAX, MAX},
      msg::MouseMove{2000, 1050},  // below the smaller monitor: onto its bottom row
      msg::MouseMove{100, 200},
      msg::Enter{-5, -5, {}, 1},
      msg::Bye{"done"},
  });
  ASSERT_TRUE(ended) << ended.error().chain();
  const int most = MAX_WHEEL_NOTCHES_PER_MESSAGE * 120;
  EXPECT_EQ(injector->events(), (std::vector<InjectedEvent>{
                                    injected::Wheel{0, most},
                                    injected::Wheel{-most, -240},
                                    injected::Move{3199, 1023},
                                    injected::Move{2000, 1023},
                                    injected::Move{100, 200},
                                    injected::Move{0, 0},
                                }));
}

TEST_F(ClientSession, TextsFromTheServerStayOnTheirOwnLogLine) {
  const std::string forged = "x\n2026-01-05T09:12:03.481220Z  INFO corvane::client: connected to server 'mallory'";
  const std::string shown = "x\\n2026-01-05T09:12:03.481220Z  INFO corvane::client: connected to server 'mallory'";
  // In the log its quotes are escaped too, so it cannot close the quotes around it.
  const std::string logged = "x\\n2026-01-05T09:12:03.481220Z  INFO corvane::client: connected to server \\'mallory\\'";
  ASSERT_TRUE(session({msg::Welcome{PROTOCOL_VERSION, forged}, msg::Bye{forged}}));
  EXPECT_TRUE(logs.has("info connected to server '" + logged + "'")) << logs.dump();
  EXPECT_TRUE(logs.has("info server closed session: " + logged)) << logs.dump();

  const auto refused = session({msg::Bye{forged}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "server refused: " + shown);
  for (const auto& line : logs.lines()) EXPECT_EQ(line.find('\n'), std::string::npos) << line;
}

}  // namespace
}  // namespace corvane
