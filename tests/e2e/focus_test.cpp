// The focus lock, the way home (Ctrl+Alt+lock key) and keys held at a switch.
#include "corvane/testing/eventually.hpp"
#include "e2e_fixture.hpp"

namespace corvane::e2e {
namespace {

using Focus = TwoMachines;

TEST_F(Focus, LockKeyKeepsFocusOnTheClientUntilUnlocked) {
  Rig& rig = make_rig();
  rig.start_connected();
  ASSERT_EQ(rig.cross_to_client(540), (Point{0, 540})) << rig.report();

  std::size_t s = rig.server_lines(), c = rig.client_lines();
  rig.drive_a->tap(x_keycode(evdev::ScrollLock));
  rig.expect_server("Scroll Lock: focus locked", Rig::kWait, s);
  rig.expect_client("focus locked here", Rig::kWait, c);

  // Pushing against the client's left edge (linked back to desk) keeps the pointer there.
  s = rig.server_lines();
  c = rig.client_lines();
  rig.drive_a->move_by(-30, 0);
  rig.drive_a->move_by(-30, 0);
  rig.expect_client_pointer({0, 540});

  // The server handles input in order: no switch was logged before the unlock.
  rig.drive_a->tap(x_keycode(evdev::ScrollLock));
  auto unlocked = rig.expect_server("Scroll Lock: focus unlocked", Rig::kWait, s);
  auto switched = rig.server_log.find("focus: laptop -> desk", s);
  EXPECT_FALSE(switched && switched->index < unlocked.index) << rig.report();
  rig.expect_client("focus unlocked", Rig::kWait, c);

  // Unlocked, the same push crosses back and places the server's pointer at its right edge.
  rig.drive_a->move_by(-30, 0);
  rig.expect_server("focus: laptop -> desk at (1919,540)", Rig::kWait, s);
  rig.expect_client("keyboard and mouse went back to the server", Rig::kWait, c);
  rig.expect_server_pointer({1919, 540});
}

TEST_F(Focus, CtrlAltLockKeyReturnsHomeToThePrimaryCentre) {
  Rig& rig = make_rig();
  rig.start_connected();
  ASSERT_EQ(rig.cross_to_client(300), (Point{0, 300})) << rig.report();
  rig.drive_a->move_by(200, 100);
  rig.expect_client_pointer({200, 400});

  std::size_t s = rig.server_lines();
  rig.ctrl_alt_lock();
  rig.expect_server("focus: laptop -> desk at (960,540)", Rig::kWait, s);
  rig.expect_server_pointer({960, 540});
  // The client releases Ctrl and Alt, held at the switch, after it logged the
  // switch: only then is it done with the way home.
  ASSERT_TRUE(testing::eventually([&] { return rig.drive_b->keys_down().empty(); }, 5s))
      << "still held on the client: " << ::testing::PrintToString(rig.drive_b->keys_down()) << "\n"
      << rig.report();

  // Home again: input stays local. The client sees no motion from it before the
  // next crossing, which the server handles after it, moves its pointer.
  XEventRecorder on_b(rig.display_b->name());
  rig.drive_a->move_by(15, 15);
  EXPECT_EQ(rig.drive_a->pointer(), (Point{975, 555}));
  const Point entry = rig.cross_to_client(600);
  rig.expect_client_pointer(entry);
  for (const auto& e : on_b.take()) {
    EXPECT_TRUE(e.kind == XEventRecord::Motion && e.root == entry) << to_string(e) << "\n" << rig.report();
  }
}

TEST_F(Focus, KeysHeldAtASwitchAreReleasedOnTheClient) {
  Rig& rig = make_rig();
  rig.start_connected();
  ASSERT_EQ(rig.cross_to_client(540), (Point{0, 540})) << rig.report();

  const unsigned a = x_keycode(evdev::A);
  rig.drive_a->key(x_keycode(evdev::A), true);
  auto held_on_b = [&](unsigned code) {
    auto keys = rig.drive_b->keys_down();
    return std::find(keys.begin(), keys.end(), code) != keys.end();
  };
  ASSERT_TRUE(testing::eventually([&] { return held_on_b(a); }, 5s)) << "the key press never reached the client\n"
                                                                     << rig.report();

  rig.ctrl_alt_lock();  // focus goes home while A (and then Ctrl, Alt) are held
  testing::eventually([&] { return rig.drive_b->keys_down().empty(); }, 5s);
  auto left = rig.drive_b->keys_down();
  EXPECT_TRUE(left.empty()) << "still held on the client: " << ::testing::PrintToString(left) << "\n" << rig.report();
  rig.drive_a->key(x_keycode(evdev::A), false);
}

}  // namespace
}  // namespace corvane::e2e
