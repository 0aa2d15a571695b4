// corvane.exe under Wine and the Linux corvane on one machine, over TLS 1.3 on
// 127.0.0.1 with the fingerprints paired on both sides: a crossing each way, with moves
// and keys replayed on the other side.
//
//   Linux server -> Wine client: the server's display is driven with XTest; what the
//   client replays shows on Wine's display (XQueryPointer: Wine moves the X pointer with
//   the Windows cursor) and to a low-level keyboard hook of the probe program (keys
//   carry the injector's marker).
//   Wine server -> Linux client: the probe program gives unmarked input with SendInput,
//   which the server's low-level hooks take as the local user's (input from XTest
//   reaches Wine's hooks only while a Wine window has the focus); the client replays
//   it on its own display.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <thread>

#include "wine_machines.hpp"

namespace corvane::wine {
namespace {

namespace fs = std::filesystem;
using e2e::LogFile;
using testing::Point;
namespace evdev = testing::evdev;

constexpr auto WAIT = Machines::WAIT;
constexpr const char* INJECTED = "43525641";  // the injector's marker, as the probe prints it

class Interop : public ::testing::Test, protected Machines {
 protected:
  void SetUp() override { start_machines(); }

  void TearDown() override {
    if (HasFailure()) std::printf("%s", report().c_str());
  }

  // Waits until `pred` holds for the pointer of `display`.
  bool pointer_becomes(testing::XConnection& display, const std::function<bool(Point)>& pred) {
    for (int i = 0; i < 500; ++i) {
      if (pred(display.pointer())) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
};

TEST_F(Interop, LinuxServerHandsKeyboardAndMouseToTheWindowsClient) {
  const std::string linux_fp = linux_fingerprint(linux_dir);
  const std::string wine_fp = wine_fingerprint();
  testing::write_file(linux_dir / "corvane.toml", server_toml("desk", "winbox", wine_fp));
  e2e::CorvaneProcess server = start_linux(linux_dir, "linux");
  expect(linux_log, "server 'desk' listening on ");

  // The Windows client checks the pin: a wrong one is refused.
  testing::write_file(wine_dir / "corvane.toml", client_toml("winbox", std::string(64, 'b')));
  e2e::CorvaneProcess refused = start_wine_corvane();
  expect(wine_log, "server certificate fingerprint does not match pinned value");
  refused.kill();

  const std::size_t from = wine_log.lines().size();
  testing::write_file(wine_dir / "corvane.toml", client_toml("winbox", linux_fp));
  e2e::CorvaneProcess client = start_wine_corvane();
  expect(wine_log, "connected to server 'desk'", from);
  expect(linux_log, "client 'winbox' connected from ");

  testing::Process watch = wine->start(wine->probe_exe(), {"watch", windows_path(root.path() / "watch.txt"), "120"},
                                       root.path() / "watch.out", root.path() / "watch.err");
  LogFile watched(root.path() / "watch.txt");
  expect(watched, "ready");

  // Up to the right edge (reaching it while moving right already counts as pushing),
  // then against it until focus goes to the Windows client.
  on_linux->move_to(1900, 300);
  on_linux->move_to(1919, 300);
  for (int push = 0; push < 5 && !linux_log.wait_for("focus: desk -> winbox", 2s); ++push) on_linux->move_by(5, 0);
  expect(linux_log, "focus: desk -> winbox at (0,300)");
  expect(wine_log, "keyboard and mouse are here now (entered at 0,300)");
  EXPECT_TRUE(pointer_becomes(*on_wine, [](Point p) { return p == Point{0, 300}; })) << to_string(on_wine->pointer());

  on_linux->move_by(30, 20);
  EXPECT_TRUE(pointer_becomes(*on_wine, [](Point p) { return p == Point{30, 320}; })) << to_string(on_wine->pointer());
  expect(watched, "cursor 30 320");

  on_linux->tap(testing::x_keycode(evdev::A));
  expect(watched, fmt::format("key 1e down {}", INJECTED));
  expect(watched, fmt::format("key 1e up {}", INJECTED));

  // Ctrl+Alt+Scroll Lock on the server brings the keyboard and mouse home.
  on_linux->key(testing::x_keycode(evdev::LeftCtrl), true);
  on_linux->key(testing::x_keycode(evdev::LeftAlt), true);
  on_linux->tap(testing::x_keycode(evdev::ScrollLock));
  on_linux->key(testing::x_keycode(evdev::LeftAlt), false);
  on_linux->key(testing::x_keycode(evdev::LeftCtrl), false);
  expect(wine_log, "keyboard and mouse went back to the server");

  // Asked to stop (Ctrl+C) while the server holds a key down on it, the Windows
  // client releases the key before it ends, and ends with code 0.
  std::size_t from_here = linux_log.lines().size();
  on_linux->move_to(1900, 300);
  on_linux->move_to(1919, 300);
  for (int push = 0; push < 5 && !linux_log.wait_for("focus: desk -> winbox", 2s, from_here); ++push)
    on_linux->move_by(5, 0);
  expect(linux_log, "focus: desk -> winbox", from_here);
  from_here = watched.lines().size();
  on_linux->key(testing::x_keycode(evdev::A), true);
  expect(watched, fmt::format("key 1e down {}", INJECTED), from_here);
  from_here = watched.lines().size();
  const auto stopped = client.stop();
  ASSERT_TRUE(stopped) << "corvane.exe did not end after Ctrl+C\n" << report();
  EXPECT_TRUE(stopped->exited && stopped->code == 0) << stopped->describe() << "\n" << report();
  expect(watched, fmt::format("key 1e up {}", INJECTED), from_here);
  on_linux->key(testing::x_keycode(evdev::A), false);
}

TEST_F(Interop, WindowsServerHandsKeyboardAndMouseToTheLinuxClient) {
  const std::string linux_fp = linux_fingerprint(linux_dir);
  const std::string wine_fp = wine_fingerprint();
  testing::write_file(wine_dir / "corvane.toml", server_toml("winbox", "desk", linux_fp));
  e2e::CorvaneProcess server = start_wine_corvane();
  expect(wine_log, "server 'winbox' listening on ");

  // TLS 1.3 only: a peer limited to TLS 1.2 gets no session.
  testing::ProcessOptions tls12;
  tls12.argv = {"openssl", "s_client", "-tls1_2", "-connect", "127.0.0.1:" + std::to_string(port)};
  const auto old = testing::run_program(tls12, WAIT, root.path());
  EXPECT_NE(old.exit_code(), 0) << old.out << old.err;
  EXPECT_EQ(old.out.find("-----BEGIN CERTIFICATE-----"), std::string::npos) << old.out;

  // The Windows server checks the client's certificate: an unknown one is turned away.
  const fs::path stranger_dir = root.path() / "stranger";
  fs::create_directories(stranger_dir);
  const std::string stranger_fp = linux_fingerprint(stranger_dir);
  testing::write_file(stranger_dir / "corvane.toml", client_toml("desk", wine_fp));
  e2e::CorvaneProcess stranger = start_linux(stranger_dir, "stranger");
  expect(wine_log, "rejected unknown client with fingerprint " + stranger_fp);
  stranger.kill();

  testing::write_file(linux_dir / "corvane.toml", client_toml("desk", wine_fp));
  e2e::CorvaneProcess client = start_linux(linux_dir, "linux");
  expect(linux_log, "connected to server 'winbox'");
  expect(wine_log, "client 'desk' connected from ");
  testing::XEventRecorder keys_on_linux(linux_display->name());

  // The local user pushes against the right edge of Wine's screen.
  const auto crossed = wine->run(wine->probe_exe(), {"cross", "1919", "500", "20"});
  EXPECT_EQ(crossed.exit_code(), 0) << describe(crossed);
  expect(wine_log, "focus: winbox -> desk at (0,500)");
  expect(linux_log, "keyboard and mouse are here now (entered at 0,500)");
  EXPECT_TRUE(pointer_becomes(*on_linux, [](Point p) { return p == Point{0, 500}; })) << to_string(on_linux->pointer());

  const auto moved = wine->run(wine->probe_exe(), {"move", "10", "5", "5"});
  EXPECT_EQ(moved.exit_code(), 0) << describe(moved);
  EXPECT_TRUE(pointer_becomes(*on_linux, [](Point p) { return p.x > 0 && p.y > 500; }))
      << to_string(on_linux->pointer());

  const auto typed = wine->run(wine->probe_exe(), {"keys", "1e"});
  EXPECT_EQ(typed.exit_code(), 0) << describe(typed);
  const unsigned a = testing::x_keycode(evdev::A);
  EXPECT_TRUE(keys_on_linux.wait_for(
      [&](const testing::XEventRecord& e) { return e.kind == testing::XEventRecord::KeyDown && e.code == a; }, WAIT))
      << keys_on_linux.dump();

  // Ctrl+Alt+Scroll Lock on the Windows side brings them home.
  const auto home = wine->run(wine->probe_exe(), {"chord", "1d", "38", "46"});
  EXPECT_EQ(home.exit_code(), 0) << describe(home);
  expect(linux_log, "keyboard and mouse went back to the server");
}

}  // namespace
}  // namespace corvane::wine
