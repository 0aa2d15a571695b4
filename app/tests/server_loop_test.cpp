#include "server/server_loop.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>

#include "corvane/core/screens_json.hpp"
#include "corvane/net/writer.hpp"
#include "corvane/platform/scripted.hpp"
#include "corvane/platform/scripted_clipboard.hpp"
#include "corvane/testing/eventually.hpp"
#include "fake_peer.hpp"
#include "role_test_support.hpp"
#include "server/reported_monitors.hpp"
#include "test_support.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;

// A server "desk" (one 1920x1080 monitor, laptop beyond its right edge) on the
// scripted platform, run on a runtime of its own.
class ServerLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    port = test::free_port();
    address = "127.0.0.1:" + std::to_string(port);
    Config config;
    config.name = "desk";
    ServerConfig server;
    server.listen = address;
    server.links = {Link{"desk", Edge::Right, "laptop"}};
    server.trusted_clients = {TrustedPeer{"laptop", test::identity_of("laptop").fingerprint()}};
    config.server = server;
    ServerPlatform platform{make_capture(), forward_to(monitors), dir.path() / "screens.json",
                            ServicePlatform{forward_to(clipboard), test::loopback(test::free_port())}};
    running = rt.start(run_server_with(config, test::identity_of("desk"), std::move(platform)));
    ASSERT_TRUE(logs.wait_for("server 'desk' listening on " + address)) << logs.dump();
  }
  void TearDown() override { rt.halt(); }
  virtual std::unique_ptr<InputCapture> make_capture() { return forward_to(capture); }

  // Waits for the capture to reach `captured`.
  bool wait_captured(bool captured, std::chrono::milliseconds limit = 10s) {
    return testing::eventually([&] { return capture->captured() == captured; }, limit);
  }

  testing::TempDir dir;
  testing::LogCapture logs;
  testing::Runtime& rt = testing::Runtime::leaked();
  std::shared_ptr<ScriptedCapture> capture = std::make_shared<ScriptedCapture>();
  std::shared_ptr<ScriptedClipboard> clipboard = std::make_shared<ScriptedClipboard>();
  std::shared_ptr<ScriptedMonitors> monitors =
      std::make_shared<ScriptedMonitors>(std::vector<Monitor>{Monitor{"M", {0, 0, 1920, 1080}, true}});
  int port = 0;
  std::string address;
  std::future<Result<void>> running;
};

TEST_F(ServerLoop, AClientThatStopsReadingNeverHoldsUpLocalInput) {
  // The client greets, then never reads its socket again.
  auto peer =
      rt.run(test::FakePeer::connect(address, test::identity_of("laptop"), test::identity_of("desk").fingerprint()));
  rt.run(peer.send(test::hello_from("laptop")));
  ASSERT_TRUE(logs.wait_for("client 'laptop' connected from 127.0.0.1:")) << logs.dump();

  capture->push(input::MoveAbsolute{1919, 540, 10, 0});
  ASSERT_TRUE(wait_captured(true)) << logs.dump();

  // Motion on the client fills the socket, then its queue; input waits for room a
  // while, then the client counts as stalled and messages for it are dropped.
  // Each batch ends with a press of the lock key, whose log line shows that the
  // loop has caught up, so input never piles up in front of the loop.
  const std::string dropped = "warning input queue full or closed; dropping event";
  auto lock_lines = [&] {
    return logs.count("info Scroll Lock: focus locked") + logs.count("info Scroll Lock: focus unlocked");
  };
  auto press_lock = [&] {
    capture->push(input::Key{DEFAULT_LOCK_KEY, true, false});
    capture->push(input::Key{DEFAULT_LOCK_KEY, false, false});
  };
  std::size_t presses = 0;
  int dy = 1;
  for (int batch = 0; batch < 2000 && !logs.has(dropped); ++batch) {
    for (int i = 0; i < 2000; ++i, dy = -dy) capture->push(input::MoveRelative{0, dy});
    press_lock();
    ++presses;
    ASSERT_TRUE(testing::eventually([&] { return lock_lines() == presses; }, 20s)) << "the loop fell behind";
  }
  ASSERT_TRUE(logs.has(dropped)) << "the queue never filled";
  if (presses % 2 == 1) press_lock();  // unlocked again

  // The loop still serves local input: focus comes home and the capture is released.
  capture->push(input::MoveRelative{-5000, 0});
  EXPECT_TRUE(wait_captured(false)) << "focus did not come home";
  EXPECT_TRUE(logs.wait_for("focus: laptop -> desk at (1918,")) << logs.dump();
  EXPECT_EQ(running.wait_for(0s), std::future_status::timeout);
  // The messages were dropped because the queue was full: the client is still connected.
  EXPECT_FALSE(logs.wait_for("client 'laptop' disconnected", 0ms)) << logs.dump();
}

// Reads frames, handing each to `done`, until it says so (true), or the peer's
// connection ends, or `limit` has passed (false).
asio::awaitable<bool> read_until(test::FakePeer& peer, std::function<bool(const Message&)> done,
                                 std::chrono::seconds limit = 60s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    auto frame = co_await peer.next(10s);
    if (!frame) continue;  // silent for a while: look at the deadline
    if (!*frame || !**frame) co_return false;
    if (done(***frame)) co_return true;
  }
  co_return false;
}

TEST_F(ServerLoop, ACrossingTheCaptureRefusesLeavesFocusHereAndIsTriedAtTheNextPush) {
  auto peer =
      rt.run(test::FakePeer::connect(address, test::identity_of("laptop"), test::identity_of("desk").fingerprint()));
  rt.run(peer.send(test::hello_from("laptop")));
  ASSERT_TRUE(logs.wait_for("client 'laptop' connected from 127.0.0.1:")) << logs.dump();

  // Another program holds the keyboard: each push is refused, with one line.
  capture->refuse_capture(PlatformError::failed("another program holds the keyboard grab"));
  const std::string refused =
      "warning the keyboard and mouse stay on this computer instead of moving to 'laptop': another program holds "
      "the keyboard grab, so input would reach that program as well; close its menu, finish its drag or unlock the "
      "screen, then push again";
  constexpr int pushes = 5;
  for (int i = 0; i < pushes; ++i) {
    capture->push(input::MoveAbsolute{1919, 540, 10, 0});
    capture->push(input::Key{4, true, false});  // typed for that program only
    capture->push(input::Key{4, false, false});
  }
  auto tries = [&] {
    const auto calls = capture->calls();
    return std::count(calls.begin(), calls.end(), CaptureCall(capture_call::SetCaptured{true}));
  };
  ASSERT_TRUE(testing::eventually([&] { return tries() == pushes; }, 10s)) << logs.dump();
  EXPECT_EQ(logs.count(refused), 1u) << logs.dump();
  EXPECT_FALSE(capture->captured());
  EXPECT_FALSE(logs.has("info focus: desk -> laptop at (0,540)")) << logs.dump();

  // Once that program lets go, the next push crosses, as the first switch.
  capture->refuse_capture(std::nullopt);
  capture->push(input::MoveAbsolute{1919, 540, 10, 0});
  ASSERT_TRUE(wait_captured(true)) << logs.dump();
  EXPECT_TRUE(logs.wait_for("info focus: desk -> laptop at (0,540)")) << logs.dump();
  std::vector<Message> before_enter;
  std::optional<msg::Enter> enter;
  auto until_enter = [&](const Message& m) {
    if (const auto* e = std::get_if<msg::Enter>(&m))
      enter = *e;
    else if (!std::holds_alternative<msg::Welcome>(m) && !std::holds_alternative<msg::Heartbeat>(m))
      before_enter.push_back(m);
    return enter.has_value();
  };
  ASSERT_TRUE(rt.run(read_until(peer, until_enter), 70s)) << logs.dump();
  EXPECT_EQ(enter->seq, 1u);
  EXPECT_TRUE(before_enter.empty()) << "the client got input typed before the crossing";
}

// The lock key's log lines so far: each shows that the loop took the input before it.
std::size_t lock_lines(const testing::LogCapture& logs) {
  return logs.count("info Scroll Lock: focus locked") + logs.count("info Scroll Lock: focus unlocked");
}

// Pushes batches of vertical moves, each followed by a press of the lock key,
// until `stop` holds (checked after every batch and while the loop takes one).
// Returns the moves pushed.
std::size_t push_moves_until(ScriptedCapture& capture, testing::LogCapture& logs, const std::function<bool()>& stop) {
  std::size_t moves = 0, presses = lock_lines(logs);
  int dy = 1;
  for (int batch = 0; batch < 2000 && !stop(); ++batch) {
    for (int i = 0; i < 2000; ++i, ++moves, dy = -dy) capture.push(input::MoveRelative{0, dy});
    capture.push(input::Key{DEFAULT_LOCK_KEY, true, false});
    capture.push(input::Key{DEFAULT_LOCK_KEY, false, false});
    ++presses;
    if (!testing::eventually([&] { return lock_lines(logs) == presses || stop(); }, 20s)) break;
  }
  return moves;
}

// A client that stops reading while a key is down: its queue fills with motion,
// the loop stops waiting for it and drops input for it, but the key's release
// still reaches it once it reads again.
TEST_F(ServerLoop, AKeyReleasedWhileTheClientStalledReachesItOnceItReads) {
  auto peer =
      rt.run(test::FakePeer::connect(address, test::identity_of("laptop"), test::identity_of("desk").fingerprint()));
  rt.run(peer.send(test::hello_from("laptop")));
  ASSERT_TRUE(logs.wait_for("client 'laptop' connected from 127.0.0.1:")) << logs.dump();
  capture->push(input::MoveAbsolute{1919, 540, 10, 0});
  ASSERT_TRUE(wait_captured(true)) << logs.dump();
  constexpr std::uint16_t backspace = 42;
  capture->push(input::Key{backspace, true, false});

  const std::string stalled = "client 'laptop' takes no input";
  const std::string dropped = "warning input queue full or closed; dropping event";
  // Until the client counts as stalled (or, were nothing waiting, input is dropped).
  push_moves_until(*capture, logs, [&] { return logs.wait_for(stalled, 0ms) || logs.has(dropped); });
  const std::size_t lines = lock_lines(logs);
  capture->push(input::Key{backspace, false, false});
  capture->push(input::Key{DEFAULT_LOCK_KEY, true, false});
  ASSERT_TRUE(testing::eventually([&] { return lock_lines(logs) > lines; }, 20s)) << logs.dump();

  // The client reads again: the last it hears of Backspace is its release.
  std::optional<msg::Key> last;
  auto until_released = [&](const Message& m) {
    if (const auto* k = std::get_if<msg::Key>(&m); k && k->code == backspace) last = *k;
    return last && !last->pressed;
  };
  rt.run(read_until(peer, until_released), 70s);
  ASSERT_TRUE(last) << logs.dump();
  EXPECT_FALSE(last->pressed) << "Backspace stays held on the client";
}

// A client that does not read for a moment: input waits for room in its queue
// instead of being dropped, and all of it arrives once the client reads again.
TEST_F(ServerLoop, AClientThatPausesReadingLosesNoInput) {
  auto peer =
      rt.run(test::FakePeer::connect(address, test::identity_of("laptop"), test::identity_of("desk").fingerprint()));
  rt.run(peer.send(test::hello_from("laptop")));
  ASSERT_TRUE(logs.wait_for("client 'laptop' connected from 127.0.0.1:")) << logs.dump();
  capture->push(input::MoveAbsolute{1919, 540, 10, 0});
  ASSERT_TRUE(wait_captured(true)) << logs.dump();

  // The client's socket, then its queue fill up; input then waits (or, were it
  // not waiting, is dropped).
  const std::string waiting = "debug input waits for room in the queue of client 'laptop'";
  const std::string dropped = "warning input queue full or closed; dropping event";
  std::size_t moves = push_moves_until(*capture, logs, [&] { return logs.has(waiting) || logs.has(dropped); });
  ASSERT_TRUE(logs.has(waiting)) << "input was dropped instead of waiting\n" << logs.dump();
  // More comes while the client does not read.
  for (int i = 0; i < 2000; ++i, ++moves) capture->push(input::MoveRelative{0, i % 2 == 0 ? 1 : -1});

  std::size_t arrived = 0;
  auto until_all_moves = [&](const Message& m) {
    if (std::holds_alternative<msg::MouseMove>(m)) ++arrived;
    return arrived == moves;
  };
  EXPECT_TRUE(rt.run(read_until(peer, until_all_moves), 70s)) << arrived << " of " << moves << " moves arrived";
  EXPECT_FALSE(logs.has(dropped)) << logs.dump();
  EXPECT_FALSE(logs.wait_for("takes no input", 0ms)) << logs.dump();
}

// Forwards to the scripted capture, but the first time capture turns on it holds
// the server loop there until released, as a loop busy with something else would
// be held, so that input piles up in front of it.
class HeldCapture final : public InputCapture {
 public:
  HeldCapture(std::shared_ptr<ScriptedCapture> target, std::promise<void>& held, std::shared_future<void> release)
      : target_(std::move(target)), held_(held), release_(std::move(release)) {}
  PlatformResult<void> start(InputSink sink) override { return target_->start(std::move(sink)); }
  PlatformResult<void> set_captured(bool captured) override {
    if (captured && !was_held_) {
      was_held_ = true;
      held_.set_value();
      release_.wait_for(60s);
    }
    return target_->set_captured(captured);
  }
  PlatformResult<void> warp_cursor(std::int32_t x, std::int32_t y) override { return target_->warp_cursor(x, y); }

 private:
  std::shared_ptr<ScriptedCapture> target_;
  std::promise<void>& held_;
  std::shared_future<void> release_;
  bool was_held_ = false;
};

class HeldServerLoop : public ServerLoop {
 protected:
  std::unique_ptr<InputCapture> make_capture() override {
    return std::make_unique<HeldCapture>(capture, held, release.get_future().share());
  }
  void TearDown() override {
    if (!released) release.set_value();
    ServerLoop::TearDown();
  }
  void let_go() {
    released = true;
    release.set_value();
  }

  std::promise<void> held, release;
  bool released = false;
};

TEST_F(HeldServerLoop, ABacklogOfInputTakenInOneGoReachesAReadingClientWhole) {
  auto peer =
      rt.run(test::FakePeer::connect(address, test::identity_of("laptop"), test::identity_of("desk").fingerprint()));
  rt.run(peer.send(test::hello_from("laptop")));
  ASSERT_TRUE(logs.wait_for("client 'laptop' connected from 127.0.0.1:")) << logs.dump();

  // The crossing holds the loop; meanwhile more moves come than a control queue holds.
  capture->push(input::MoveAbsolute{1919, 540, 10, 0});
  ASSERT_EQ(held.get_future().wait_for(10s), std::future_status::ready) << logs.dump();
  constexpr std::size_t moves = 3 * CONTROL_QUEUE_CAPACITY;
  int dy = 1;
  for (std::size_t i = 0; i < moves; ++i, dy = -dy) ASSERT_TRUE(capture->push(input::MoveRelative{0, dy}));
  let_go();

  // The client reads all the while: every move arrives, none is dropped. (Heartbeats
  // keep coming, so the reading ends at a deadline when moves are missing.)
  std::size_t arrived = 0;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (arrived < moves && std::chrono::steady_clock::now() < deadline) {
    auto frame = rt.run(peer.next(10s));
    if (!frame || !*frame || !**frame) break;
    if (std::holds_alternative<msg::MouseMove>(***frame)) ++arrived;
  }
  EXPECT_EQ(arrived, moves);
  EXPECT_FALSE(logs.has("input queue full or closed; dropping event")) << logs.dump();
}

TEST_F(ServerLoop, StatusFileFollowsTheClient) {
  const auto path = dir.path() / "screens.json";
  ScreensState expected;
  expected.machines["desk"] = {true, {Monitor{"M", {0, 0, 1920, 1080}, true}}};
  EXPECT_EQ(test::read_file(path), write_screens_json(expected));

  auto peer =
      rt.run(test::FakePeer::connect(address, test::identity_of("laptop"), test::identity_of("desk").fingerprint()));
  rt.run(peer.send(test::hello_from("laptop")));
  ASSERT_TRUE(logs.wait_for("client 'laptop' connected from 127.0.0.1:")) << logs.dump();
  // Welcome first, then a heartbeat within one period.
  auto welcome = rt.run(peer.next(5s));
  ASSERT_TRUE(welcome && *welcome && **welcome);
  EXPECT_EQ(***welcome, Message(msg::Welcome{PROTOCOL_VERSION, "desk"}));
  auto hb = rt.run(peer.next(3s));
  ASSERT_TRUE(hb && *hb && **hb);
  EXPECT_EQ(***hb, Message(msg::Heartbeat{}));

  rt.run(peer.send(msg::ScreensChanged{{}}));
  ASSERT_TRUE(logs.wait_for("focus returns here"));
  EXPECT_TRUE(logs.has("info client 'laptop' screens changed: no monitors")) << logs.dump();
  peer.conn->close();
  ASSERT_TRUE(logs.wait_for("client 'laptop' disconnected: ")) << logs.dump();
  // Gone, but listed with its last known screens (the empty report did not replace them).
  expected.machines["laptop"] = {false, test::hello_from("laptop").monitors};
  testing::eventually([&] { return test::read_file(path) == write_screens_json(expected); }, 5s);
  EXPECT_EQ(test::read_file(path), write_screens_json(expected));
}

TEST_F(ServerLoop, AHugeMonitorListCostsTheLoopNoMoreThanTheLimit) {
  auto peer =
      rt.run(test::FakePeer::connect(address, test::identity_of("laptop"), test::identity_of("desk").fingerprint()));
  msg::Hello hello = test::hello_from("laptop");
  // 600 000 monitors in one legal frame; the first ones with long names.
  hello.monitors.assign(600000, Monitor{"", {0, 0, 1920, 1080}, false});
  for (std::size_t i = 0; i < 100; ++i) hello.monitors[i].name = std::string(100, 'n');
  ASSERT_TRUE(rt.run(peer.send(hello)));
  ASSERT_TRUE(logs.wait_for("client 'laptop' connected from 127.0.0.1:")) << logs.dump().substr(0, 2000);
  for (const auto& line : logs.lines()) EXPECT_LT(line.size(), 4096u) << line.substr(0, 200);

  // The status file lists the kept monitors only.
  const auto path = dir.path() / "screens.json";
  ASSERT_TRUE(testing::eventually([&] { return test::read_file(path).find("\"laptop\"") != std::string::npos; }));
  ScreensState expected;
  expected.machines["desk"] = {true, {Monitor{"M", {0, 0, 1920, 1080}, true}}};
  expected.machines["laptop"] = {
      true, std::vector<Monitor>(MAX_MONITORS_PER_MACHINE, Monitor{std::string(64, 'n'), {0, 0, 1920, 1080}, false})};
  EXPECT_EQ(test::read_file(path), write_screens_json(expected));
}

TEST_F(ServerLoop, ANewConnectionOfAClientClosesItsPreviousOne) {
  auto connect = [&] {
    auto peer =
        rt.run(test::FakePeer::connect(address, test::identity_of("laptop"), test::identity_of("desk").fingerprint()));
    rt.run(peer.send(test::hello_from("laptop")));
    return peer;
  };
  auto first = connect();
  ASSERT_TRUE(logs.wait_for("(connection #1)")) << logs.dump();
  auto second = connect();
  ASSERT_TRUE(logs.wait_for("client 'laptop' reconnected; dropping its previous connection")) << logs.dump();

  // The first connection gets what was queued for it (Welcome, heartbeats), then its end.
  bool ended = false;
  for (int frames = 0; frames < 16 && !ended; ++frames) {
    auto next = rt.run(first.next(5s));
    ASSERT_TRUE(next) << "the previous connection stayed open\n" << logs.dump();
    ended = !*next || !**next;
  }
  EXPECT_TRUE(ended);
  EXPECT_TRUE(logs.wait_for("old connection #1 of 'laptop' closed")) << logs.dump();
  EXPECT_FALSE(logs.has("info client 'laptop' disconnected: connection closed"));
  // The second one is the client's connection now.
  rt.run(second.send(msg::ScreensChanged{{Monitor{"M", {0, 0, 800, 600}, true}}}));
  EXPECT_TRUE(logs.wait_for("client 'laptop' screens changed: 800x600 at (0,0) primary")) << logs.dump();
}

}  // namespace
}  // namespace corvane
