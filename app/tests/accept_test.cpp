/*
 * Runs the server's accept loop on a loopback listener and drives it from outside, with peers that
 * hold test identities and with bare sockets. The fixture hands the listener and the sending end
 * of the event channel to the spawned loop and keeps the receiving end. The tests then judge the
 * loop by what can be seen from outside: the frames or the close a peer gets, the session events,
 * and the captured log lines. A client must pass the certificate check and then send a good Hello
 * before it shows up as a session event.
 */
#include "server/accept.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include "corvane/testing/eventually.hpp"
#include "fake_peer.hpp"
#include "role_test_support.hpp"
#include "server/pending_connections.hpp"
#include "server/reported_monitors.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;

class AcceptClients : public ::testing::Test {
 protected:
  void SetUp() override {
    auto ex = rt.executor();
    asio::ip::tcp::acceptor listener(ex, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    address = "127.0.0.1:" + std::to_string(listener.local_endpoint().port());
    // Read before the listener is moved into the coroutine below. The move passes on the same
    // descriptor, so the number still names the loop's socket afterwards.
    listener_fd = listener.native_handle();
    auto events = make_channel<SessionEvent>(SESSION_EVENT_CAPACITY, ex);
    events_rx = std::move(events.rx);
    // Only "laptop" is trusted; a peer that connects as "stranger" has a valid identity that is
    // not on this list.
    TrustedClients trusted{{test::identity_of("laptop").fingerprint(), "laptop"}};
    asio::co_spawn(ex,
                   accept_clients(std::move(listener), *ServerTlsConfig::create(test::identity_of("desk")),
                                  std::move(trusted), "desk", std::move(events.tx)),
                   asio::detached);
  }
  // Nothing here asks the loop to stop, so each test ends it by halting the runtime it runs on.
  void TearDown() override { rt.halt(); }

  // Connects with the certificate of `who` and expects the server to show the one of "desk".
  // Blocks until the connection attempt is over.
  test::FakePeer connect(const char* who) {
    return rt.run(test::FakePeer::connect(address, test::identity_of(who), test::identity_of("desk").fingerprint()));
  }
  // The next session event within `limit`.
  std::optional<SessionEvent> next_event(std::chrono::milliseconds limit = 10s) {
    // The result of the wait is not looked at: if nothing arrives in time, `e` is still empty, and
    // that is the answer.
    std::optional<SessionEvent> e;
    testing::eventually([&] { return events_rx.try_recv(e) == RecvStatus::Item; }, limit);
    return e;
  }

  testing::LogCapture logs;
  testing::Runtime& rt = testing::Runtime::leaked();
  std::string address;
  int listener_fd = -1;  // still the accept task's listener
  Receiver<SessionEvent> events_rx;
};

TEST_F(AcceptClients, BadGreetingsAreRefusedWithoutASessionEvent) {
  struct Case {
    const char* what;
    std::vector<Message> frames;
    std::string line;
  };
  // In the first case a good Hello follows the heartbeat, which shows that the first frame decides
  // and a later Hello does not repair it.
  const Case cases[] = {
      {"heartbeat first",
       {msg::Heartbeat{}, test::hello_from("laptop")},
       "warning client laptop: bad or missing Hello"},
      {"version 2", {test::hello_from("laptop", 2)}, "warning client laptop: bad or missing Hello"},
      {"name in another case",
       {test::hello_from("Laptop")},
       "warning client claims name 'Laptop' but its certificate belongs to 'laptop'"},
      // A forged line inside the name stays inside the one line that names it.
      {"a name that holds a log line",
       {test::hello_from("x\n2026-01-05T09:12:03.481220Z  INFO corvane::server: client 'mallory' connected from "
                         "10.0.0.9:5000 (connection #7); screens: no monitors")},
       "warning client claims name 'x\\n2026-01-05T09:12:03.481220Z  INFO corvane::server: client \\'mallory\\' "
       "connected from 10.0.0.9:5000 (connection #7); screens: no monitors' but its certificate belongs to "
       "'laptop'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The first two cases log the same line, so only the growth counts: the second case starts
    // with a count of 1 and expects 2.
    const std::size_t before = logs.count(c.line);
    auto peer = connect("laptop");
    for (const auto& f : c.frames) rt.run(peer.send(f));
    // The answer has three layers: empty when the time ran out, then an error or a value, then a
    // message or the end of the stream. An error and an end both count as a refusal; only a
    // message from the server is a failure.
    auto answer = rt.run(peer.next(5s));
    ASSERT_TRUE(answer) << "the server kept the connection open";
    EXPECT_FALSE(*answer && **answer) << "the server answered " << message_kind_name(***answer);
    EXPECT_EQ(logs.count(c.line), before + 1) << logs.dump();
    // An event that never comes uses up the whole limit, so it is kept short for each case.
    EXPECT_FALSE(next_event(100ms));
  }
}

TEST_F(AcceptClients, TrustedConnectionsAreNumberedRejectedOnesAreNot) {
  auto first = connect("laptop");
  rt.run(first.send(test::hello_from("laptop")));
  auto welcome = rt.run(first.next(5s));
  ASSERT_TRUE(welcome && *welcome && **welcome);
  EXPECT_EQ(***welcome, Message(msg::Welcome{PROTOCOL_VERSION, "desk"}));
  auto e1 = next_event();
  ASSERT_TRUE(e1);
  auto* c1 = std::get_if<SessionEvent::Connected>(&e1->kind);
  ASSERT_TRUE(c1);
  EXPECT_EQ(c1->conn, 1u);
  EXPECT_EQ(c1->name, "laptop");
  EXPECT_TRUE(c1->addr.starts_with("127.0.0.1:")) << c1->addr;
  EXPECT_EQ(c1->monitors, test::hello_from("laptop").monitors);

  // Connects between the two trusted clients, so that the second one shows whether a rejected
  // connection uses up a number.
  auto stranger = connect("stranger");
  const std::string rejected = "warning rejected unknown client with fingerprint " +
                               test::identity_of("stranger").fingerprint() +
                               ". If this is your machine, add it under [[server.trusted_clients]]";
  // Waits for a short part first and compares the full line afterwards, so that a changed wording
  // fails with the log dump and not as a timeout.
  ASSERT_TRUE(logs.wait_for("rejected unknown client", 5s));
  EXPECT_TRUE(logs.has(rejected)) << logs.dump();

  auto second = connect("laptop");
  rt.run(second.send(test::hello_from("laptop")));
  auto e2 = next_event();
  ASSERT_TRUE(e2);
  auto* c2 = std::get_if<SessionEvent::Connected>(&e2->kind);
  ASSERT_TRUE(c2);
  // 2 and not 3: the stranger took no number.
  EXPECT_EQ(c2->conn, 2u);

  // Heartbeats stay here; every other message is handed on; the end is reported.
  rt.run(first.send(msg::Heartbeat{}));
  rt.run(first.send(msg::Bye{"x"}));
  // Both frames travel in order on one connection, so if the heartbeat were handed on, it would be
  // this event in place of the Bye.
  auto e3 = next_event();
  ASSERT_TRUE(e3);
  auto* r = std::get_if<SessionEvent::Received>(&e3->kind);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->conn, 1u);
  EXPECT_EQ(r->message, Message(msg::Bye{"x"}));
  first.conn->close();
  auto e4 = next_event();
  ASSERT_TRUE(e4);
  auto* d = std::get_if<SessionEvent::Disconnected>(&e4->kind);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->conn, 1u);
  EXPECT_EQ(d->reason, "connection closed");
}

TEST_F(AcceptClients, MonitorListsAreLimitedBeforeTheLoopSeesThem) {
  // 600 000 monitors in one legal frame, the first with a long name.
  msg::Hello hello = test::hello_from("laptop");
  hello.monitors.assign(600000, Monitor{"", {0, 0, 1, 1}, false});
  hello.monitors[0].name = std::string(60, 'a') + "\u00e9\u00e9\u00e9";  // 66 bytes: cut after the first é
  auto peer = connect("laptop");
  rt.run(peer.send(hello));
  auto e1 = next_event();
  ASSERT_TRUE(e1);
  auto* c = std::get_if<SessionEvent::Connected>(&e1->kind);
  ASSERT_TRUE(c);
  ASSERT_EQ(c->monitors.size(), MAX_MONITORS_PER_MACHINE);
  // 60 letters and two é of two bytes each make 64 bytes, exactly the limit, so the third é is
  // dropped whole and no character is split.
  EXPECT_EQ(c->monitors[0].name, std::string(60, 'a') + "\u00e9\u00e9");
  EXPECT_TRUE(logs.has("warning client 'laptop' reported 600000 screens; only the first 64 are used")) << logs.dump();
  EXPECT_TRUE(logs.has("warning client 'laptop' reported screen names longer than 64 bytes; they are cut"));

  // The limit holds for later reports too, not just for the Hello: 100 screens go in and 64 come
  // out.
  rt.run(peer.send(msg::ScreensChanged{std::vector<Monitor>(100, Monitor{"DP-1", {0, 0, 1920, 1080}, true})}));
  auto e2 = next_event();
  ASSERT_TRUE(e2);
  auto* r = std::get_if<SessionEvent::Received>(&e2->kind);
  ASSERT_TRUE(r);
  EXPECT_EQ(std::get<msg::ScreensChanged>(r->message).monitors.size(), MAX_MONITORS_PER_MACHINE);
}

TEST_F(AcceptClients, AListenerThatKeepsFailingIsRetriedAfterAGrowingPause) {
  // A listening socket shut down for reading fails every accept at once.
  const auto shut = std::chrono::steady_clock::now();
  // On Linux, accept on such a socket returns EINVAL, the "Invalid argument" in the line below.
  // The descriptor stays open, so the loop keeps trying it.
  ASSERT_EQ(::shutdown(listener_fd, SHUT_RD), 0);
  const std::string failed = "warning handshake failed: io: Invalid argument";
  // The sixth failure comes only after the pauses that follow the first five
  // (10 + 20 + 40 + 80 + 160 ms); a loop that spins fails six times at once.
  ASSERT_TRUE(testing::eventually([&] { return logs.count(failed) >= 6; }, 10s)) << logs.dump();
  // 10 + 20 + 40 + 80 + 160 = 310. The clock was read before the shutdown, so the measured time
  // cannot come out shorter than the pauses.
  EXPECT_GE(std::chrono::steady_clock::now() - shut, 310ms) << "the accept loop spins";
}

TEST_F(AcceptClients, PeersThatConnectAndStallCannotHoldMoreThanTheirShare) {
  asio::io_context io;
  const auto endpoint = [&] {
    const auto colon = address.rfind(':');
    return asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"),
                                   static_cast<unsigned short>(std::stoi(address.substr(colon + 1))));
  }();
  // Idle connections that never start their handshake: the address's share.
  std::vector<asio::ip::tcp::socket> idle;
  for (std::size_t i = 0; i < MAX_PENDING_PER_ADDRESS; ++i) {
    idle.emplace_back(io);
    idle.back().connect(endpoint);
  }
  // One more is closed at once.
  asio::ip::tcp::socket extra(io);
  extra.connect(endpoint);
  ASSERT_TRUE(logs.wait_for("refused a connection from 127.0.0.1: ", 5s)) << logs.dump();
  EXPECT_TRUE(
      logs.has("warning refused a connection from 127.0.0.1: 8 connections from 127.0.0.1 are in their "
               "handshake"))
      << logs.dump();
  char byte = 0;
  asio::error_code ec;
  // Blocks until the server closes. Depending on how the close reaches this side, it reads as an
  // end of stream or as a reset, and both are accepted.
  extra.read_some(asio::buffer(&byte, 1), ec);
  EXPECT_TRUE(ec == asio::error::eof || ec == asio::error::connection_reset) << ec.message();

  // Once they go, a trusted client gets in at once.
  for (auto& s : idle) s.close();
  auto peer = connect("laptop");
  rt.run(peer.send(test::hello_from("laptop")));
  auto welcome = rt.run(peer.next(5s));
  ASSERT_TRUE(welcome && *welcome && **welcome) << logs.dump();
  EXPECT_EQ(***welcome, Message(msg::Welcome{PROTOCOL_VERSION, "desk"}));
}

}  // namespace
}  // namespace corvane
