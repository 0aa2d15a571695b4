// A role asked to stop ends everything it started: its result is success, what the
// client's injector held is released, and the runtime it ran on runs out of work by
// itself (no task is left suspended there, so destroying the runtime destroys no
// task's frame).
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stop_token>
#include <thread>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

#include "client/client_role.hpp"
#include "corvane/platform/scripted.hpp"
#include "corvane/platform/scripted_clipboard.hpp"
#include "corvane/testing/eventually.hpp"
#include "fake_peer.hpp"
#include "role_test_support.hpp"
#include "server/server_loop.hpp"
#include "test_support.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;

// A runtime as the program runs it, without anything that keeps it running: its
// threads return once its tasks have ended. When they do not (a fault), it is left
// undestroyed, as the program leaves it.
class OwnRuntime {
 public:
  OwnRuntime() : io_(new asio::io_context(2)) {}
  ~OwnRuntime() {
    if (!ran_out_within(0ms)) {
      io_->stop();
      for (auto& t : threads_) t.join();
      (void)io_.release();
      return;
    }
    for (auto& t : threads_) t.join();
  }

  template <typename T>
  std::future<T> start(asio::awaitable<T> task) {
    auto f = asio::co_spawn(*io_, std::move(task), asio::use_future);
    for (int i = 0; i < 2; ++i)
      threads_.emplace_back([this] {
        io_->run();
        ++ended_;
      });
    return f;
  }

  bool ran_out_within(std::chrono::milliseconds limit) {
    return testing::eventually([&] { return ended_.load() == threads_.size(); }, limit);
  }

 private:
  std::unique_ptr<asio::io_context> io_;
  std::vector<std::thread> threads_;
  std::atomic<std::size_t> ended_{0};
};

TEST(RoleStop, TheClientReleasesWhatItHoldsAndEndsEverythingItStarted) {
  testing::Runtime& peer_rt = testing::Runtime::leaked();
  testing::LogCapture logs{{"corvane::client"}};
  asio::ip::tcp::acceptor listener(peer_rt.io(), test::loopback(0));
  Config config;
  config.name = "laptop";
  config.client = ClientConfig{"127.0.0.1:" + std::to_string(listener.local_endpoint().port()),
                               test::identity_of("desk").fingerprint()};
  testing::TempDir dir;
  config.files.download_dir = (dir.path() / "in").string();
  auto injector = std::make_shared<ScriptedInjector>();
  ClientPlatform platform{
      forward_to(injector),
      forward_to(std::make_shared<ScriptedMonitors>(std::vector<Monitor>{Monitor{"M", {0, 0, 1920, 1080}, true}})),
      ServicePlatform{forward_to(std::make_shared<ScriptedClipboard>()), test::loopback(test::free_port())}};
  std::stop_source stop;
  OwnRuntime rt;
  auto running = rt.start(run_paired(config, test::identity_of("laptop"), std::move(platform), stop.get_token()));

  // A server that greets the client and holds a key and a button down on it.
  auto tls = ServerTlsConfig::create(test::identity_of("desk"));
  ASSERT_TRUE(tls);
  auto est = peer_rt.run(tls_accept(listener, *tls), 30s);
  ASSERT_TRUE(est) << est.error().display();
  auto [r, w] = split(est->stream);
  test::FakePeer server{est->stream, std::make_unique<FramedReader>(std::move(r)), std::move(w)};
  ASSERT_TRUE(peer_rt.run(server.next(10s)));  // Hello
  ASSERT_TRUE(peer_rt.run(server.send(msg::Welcome{PROTOCOL_VERSION, "desk"})));
  ASSERT_TRUE(peer_rt.run(server.send(msg::Key{11, true, false, {}})));
  ASSERT_TRUE(peer_rt.run(server.send(msg::MouseButton{PointerButton::Left, true})));
  ASSERT_TRUE(testing::eventually([&] { return !injector->held_keys().empty() && !injector->held_buttons().empty(); }))
      << logs.dump();
  injector->take_events();

  stop.request_stop();
  ASSERT_EQ(running.wait_for(10s), std::future_status::ready) << "the client role did not end\n" << logs.dump();
  EXPECT_TRUE(running.get());
  EXPECT_EQ(injector->take_events(),
            (std::vector<InjectedEvent>{injected::Key{11, false}, injected::Button{PointerButton::Left, false}}));
  EXPECT_TRUE(rt.ran_out_within(10s)) << "a task of the client role is still running\n" << logs.dump();
  // Its end closed the connection (after what it had sent before).
  for (;;) {
    auto next = peer_rt.run(server.next(10s), 20s);
    ASSERT_TRUE(next) << "the connection is still open";
    if (!*next || !**next) break;  // ended (an error or the end of the stream)
  }
}

TEST(RoleStop, TheServerLetsGoOfTheCaptureAndEndsEverythingItStarted) {
  testing::Runtime& peer_rt = testing::Runtime::leaked();
  testing::LogCapture logs;
  const std::string address = "127.0.0.1:" + std::to_string(test::free_port());
  Config config;
  config.name = "desk";
  ServerConfig server;
  server.listen = address;
  server.links = {Link{"desk", Edge::Right, "laptop"}};
  server.trusted_clients = {TrustedPeer{"laptop", test::identity_of("laptop").fingerprint()}};
  config.server = server;
  testing::TempDir dir;
  auto capture = std::make_shared<ScriptedCapture>();
  ServerPlatform platform{
      forward_to(capture),
      forward_to(std::make_shared<ScriptedMonitors>(std::vector<Monitor>{Monitor{"M", {0, 0, 1920, 1080}, true}})),
      dir.path() / "screens.json",
      ServicePlatform{forward_to(std::make_shared<ScriptedClipboard>()), test::loopback(test::free_port())}};
  std::stop_source stop;
  OwnRuntime rt;
  auto running = rt.start(run_server_with(config, test::identity_of("desk"), std::move(platform), stop.get_token()));
  ASSERT_TRUE(logs.wait_for("server 'desk' listening on " + address)) << logs.dump();

  // A client that has the keyboard and mouse.
  auto peer = peer_rt.run(
      test::FakePeer::connect(address, test::identity_of("laptop"), test::identity_of("desk").fingerprint()));
  ASSERT_TRUE(peer_rt.run(peer.send(test::hello_from("laptop"))));
  ASSERT_TRUE(logs.wait_for("client 'laptop' connected from 127.0.0.1:")) << logs.dump();
  capture->push(input::MoveAbsolute{1919, 540, 10, 0});
  ASSERT_TRUE(testing::eventually([&] { return capture->captured(); })) << logs.dump();

  stop.request_stop();
  ASSERT_EQ(running.wait_for(10s), std::future_status::ready) << "the server role did not end\n" << logs.dump();
  EXPECT_TRUE(running.get());
  EXPECT_FALSE(capture->captured()) << "the local keyboard and mouse are still captured";
  EXPECT_TRUE(rt.ran_out_within(10s)) << "a task of the server role is still running\n" << logs.dump();
  // The client's connection ended with it.
  for (;;) {
    auto next = peer_rt.run(peer.next(10s), 20s);
    ASSERT_TRUE(next) << "the connection is still open";
    if (!*next || !**next) break;  // ended (an error or the end of the stream)
  }
}

}  // namespace
}  // namespace corvane
