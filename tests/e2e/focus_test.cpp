// The focus lock, the way home (Ctrl+Alt+lock key), keys held at a switch and
// crossings while another program holds a grab on the server.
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

  // Unlocked, the same push crosses back and places the server's pointer one pixel
  // inside its right edge, so that a move down that edge stays on the server.
  rig.drive_a->move_by(-30, 0);
  rig.expect_server("focus: laptop -> desk at (1918,540)", Rig::kWait, s);
  rig.expect_client("keyboard and mouse went back to the server", Rig::kWait, c);
  rig.expect_server_pointer({1918, 540});
  s = rig.server_lines();
  rig.drive_a->move_by(0, 40);
  rig.expect_server_pointer({1918, 580});
  // The lock key's lines show that the server has handled the move.
  rig.drive_a->tap(x_keycode(evdev::ScrollLock));
  rig.drive_a->tap(x_keycode(evdev::ScrollLock));
  rig.expect_server("Scroll Lock: focus unlocked", Rig::kWait, s);
  EXPECT_FALSE(rig.server_log.find("focus: desk -> laptop", s)) << rig.report();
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

// An open menu or a drag holds an active grab on the server: input would reach
// that program as well as the client, so focus stays on the server, with one log
// line however often the edge is pushed; once the program lets go, the next push
// crosses.
TEST_F(Focus, FocusStaysOnTheServerWhileAnotherProgramHoldsAGrab) {
  struct GrabCase {
    const char* what;
    bool keyboard;  // else the pointer
  };
  Rig& rig = make_rig();
  rig.start_connected();
  for (const GrabCase& g : {GrabCase{"keyboard", true}, GrabCase{"pointer", false}}) {
    SCOPED_TRACE(g.what);
    XConnection menu(rig.display_a->name());
    ASSERT_TRUE(g.keyboard ? menu.grab_keyboard() : menu.grab_pointer());

    const std::size_t s = rig.server_lines(), c = rig.client_lines();
    const int edge = rig.display_a->width() - 1;
    rig.drive_a->move_to(edge - 20, 540);
    rig.drive_a->move_to(edge, 540);
    for (int i = 0; i < 3; ++i) rig.drive_a->move_by(5, 0);
    rig.drive_a->tap(x_keycode(evdev::A));
    // The lock key's lines show that the server has handled all of it.
    rig.drive_a->tap(x_keycode(evdev::ScrollLock));
    rig.drive_a->tap(x_keycode(evdev::ScrollLock));
    const Hit done = rig.expect_server("Scroll Lock: focus unlocked", Rig::kWait, s);
    const std::string refused =
        "the keyboard and mouse stay on this computer instead of moving to 'laptop': another program holds the " +
        std::string(g.what) + " grab";
    const auto first = rig.server_log.find(refused, s);
    ASSERT_TRUE(first && first->index < done.index) << rig.report();
    const auto again = rig.server_log.find(refused, first->index + 1);
    EXPECT_FALSE(again && again->index < done.index) << "one line per push\n" << rig.report();
    EXPECT_FALSE(rig.server_log.find("focus: desk -> laptop", s)) << rig.report();
    EXPECT_FALSE(rig.client_log.find("keyboard and mouse are here now", c)) << rig.report();

    menu.ungrab();
    rig.cross_to_client(540);
    rig.ctrl_alt_lock();
  }
}

}  // namespace
}  // namespace corvane::e2e
