/*
 * Drives a FocusRouter through pointer, key, button and machine events and compares the actions it
 * returns, often as whole lists, so that an extra or reordered action fails too. The router keeps
 * the active machine, the cursor, the lock, the modifiers, the count of held buttons and a switch
 * number, and the tests read these back. Most tests start from make_router(), and many then call
 * go_away(), which uses up switch number 1, so the next return home carries 2.
 */
#include "corvane/core/router.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "monitor_of.hpp"

namespace corvane {
namespace {

using Send = RouterAction::Send;
using Switch = RouterAction::Switch;
using LockChanged = RouterAction::LockChanged;

constexpr std::uint16_t LOCK = 71;
constexpr std::uint16_t L_CTRL = 224, R_CTRL = 228, L_SHIFT = 225, L_ALT = 226;

using testing::mon;

// Server "s" (0, 0, 1920, 1080) with the client "c" (0, 0, 2560, 1440) to its right.
FocusRouter make_router(bool c_online = true) {
  Layout layout;
  layout.add_link("s", Edge::Right, "c");
  layout.set_monitors("s", {mon(0, 0, 1920, 1080, true)});
  FocusRouter r("s", std::move(layout));
  r.set_lock_key(LOCK);
  // A link alone does not make "c" reachable: it needs both its monitors and the online mark.
  if (c_online) {
    r.layout().set_monitors("c", {mon(0, 0, 2560, 1440)});
    r.machine_online("c");
  }
  return r;
}

// Crosses from the server into "c" at (0, 666).
void go_away(FocusRouter& r) {
  // The height is scaled: row 500 of 1080 becomes row 666 of 1440, rounded down. A failed ASSERT
  // in this helper leaves only the helper, and the calling test goes on.
  const auto out = r.local_motion(1919, 500, 5, 0);
  ASSERT_EQ(out.size(), 1u);
  ASSERT_TRUE(std::holds_alternative<Switch>(out[0].kind));
  ASSERT_EQ(r.active(), "c");
}

Modifiers ctrl_alt() {
  Modifiers m;
  m.ctrl = true;
  m.alt = true;
  return m;
}

TEST(FocusRouter, StartsHomeAtPrimaryCentreOrOrigin) {
  const FocusRouter bare("s", Layout{});
  EXPECT_EQ(bare.cursor(), (Point{0, 0}));
  EXPECT_EQ(bare.active(), "s");
  const FocusRouter r = make_router();
  EXPECT_EQ(r.cursor(), (Point{960, 540}));
  EXPECT_EQ(r.switch_seq(), 0u);
  EXPECT_FALSE(r.locked());
}

TEST(FocusRouter, CrossingsCarryIncreasingSeq) {
  FocusRouter r = make_router();
  EXPECT_EQ(r.local_motion(1919, 500, 5, 0), (RouterActions{Switch{"s", "c", 0, 666, 1, {}}}));
  EXPECT_EQ(r.cursor(), (Point{0, 666}));
  // Back over the reverse link, one pixel inside the edge; home needs no entry in `online`.
  EXPECT_EQ(r.move_by(-3, 0), (RouterActions{Switch{"c", "s", 1918, 499, 2, {}}}));
  EXPECT_TRUE(r.is_home());
  // A zero movement at the edge still counts as a push, which makes this the third switch.
  EXPECT_EQ(r.local_motion(1919, 0, 0, 0).size(), 1u);
  EXPECT_EQ(r.switch_seq(), 3u);
}

TEST(FocusRouter, ComingHomeOverAnEdgeLeavesTheCursorOnePixelInside) {
  struct Case {
    Edge edge;    // of the server, linked to "c"
    Point push;   // the server's pointer pushing against it
    Point back;   // the move on "c" that comes back
    Point entry;  // where the cursor comes home
    Point along;  // a move along that edge afterwards
  };
  // Both machines are 1920 by 1080 here, so the coordinate along the edge keeps its value.
  const Case cases[] = {
      {Edge::Right, {1919, 500}, {-3, 0}, {1918, 500}, {0, 7}},
      {Edge::Left, {0, 500}, {3, 0}, {1, 500}, {0, -7}},
      {Edge::Top, {900, 0}, {0, 3}, {900, 1}, {7, 0}},
      {Edge::Bottom, {900, 1079}, {0, -3}, {900, 1078}, {-7, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.edge));
    Layout layout;
    layout.add_link("s", c.edge, "c");
    layout.set_monitors("s", {mon(0, 0, 1920, 1080, true)});
    layout.set_monitors("c", {mon(0, 0, 1920, 1080)});
    FocusRouter r("s", std::move(layout));
    r.machine_online("c");
    ASSERT_EQ(r.local_motion(c.push.x, c.push.y, 0, 0).size(), 1u);
    ASSERT_EQ(r.active(), "c");
    const auto home = r.move_by(c.back.x, c.back.y);
    ASSERT_EQ(home.size(), 1u);
    const auto& s = std::get<Switch>(home[0].kind);
    EXPECT_EQ((Point{s.x, s.y}), c.entry);
    EXPECT_EQ(r.cursor(), c.entry);
    // Moving along the edge it came over is no push back.
    const Point next{c.entry.x + c.along.x, c.entry.y + c.along.y};
    // The movement across the edge is zero, which would count as a push on the edge itself; the
    // one-pixel inset keeps the cursor from crossing again.
    EXPECT_EQ(r.local_motion(next.x, next.y, c.along.x, c.along.y), RouterActions{});
    EXPECT_TRUE(r.is_home());
  }

  // A monitor one pixel wide has no inside: the edge column it is.
  Layout narrow;
  narrow.add_link("s", Edge::Left, "c");
  narrow.set_monitors("s", {mon(0, 0, 1, 1080, true)});
  narrow.set_monitors("c", {mon(0, 0, 1920, 1080)});
  FocusRouter r("s", std::move(narrow));
  r.machine_online("c");
  ASSERT_EQ(r.local_motion(0, 500, 0, 0).size(), 1u);
  EXPECT_EQ(r.move_by(1, 0), (RouterActions{Switch{"c", "s", 0, 500, 2, {}}}));
}

TEST(FocusRouter, ACancelledCrossingLeavesEverythingAsBefore) {
  FocusRouter r = make_router();
  EXPECT_FALSE(r.cancel_crossing());
  ASSERT_EQ(r.local_motion(1919, 500, 5, 0), (RouterActions{Switch{"s", "c", 0, 666, 1, {}}}));
  // Cancelling puts the cursor back where the push happened and gives the number back, so the next
  // crossing is again number 1.
  EXPECT_TRUE(r.cancel_crossing());
  EXPECT_TRUE(r.is_home());
  EXPECT_EQ(r.cursor(), (Point{1919, 500}));
  EXPECT_EQ(r.switch_seq(), 0u);
  EXPECT_FALSE(r.cancel_crossing());
  EXPECT_EQ(r.local_motion(1919, 500, 0, 3), (RouterActions{Switch{"s", "c", 0, 666, 1, {}}}));
  // A switch that is no crossing from here cannot be taken back.
  r.move_by(-3, 0);
  EXPECT_FALSE(r.cancel_crossing());
  EXPECT_TRUE(r.is_home());
  EXPECT_EQ(r.switch_seq(), 2u);
}

TEST(FocusRouter, LockKey) {
  struct Case {
    bool away;
    bool ctrl_alt;
    bool locked_before;
    bool pressed;
    bool repeat;
    RouterActions expected;
  };
  // The cursor goes to the primary centre, and the switch carries the modifiers still held.
  const Switch home{"c", "s", 960, 540, 2, ctrl_alt()};
  // The key toggles the lock on a press that is no repeat, and while away the client is told too.
  // With Ctrl and Alt held it returns home instead, unlocking first if needed, and does nothing
  // when already home.
  const std::vector<Case> cases = {
      {false, false, false, true, false, {LockChanged{true}}},
      {true, false, false, true, false, {LockChanged{true}, Send{"c", msg::Lock{true}}}},
      {true, false, true, true, false, {LockChanged{false}, Send{"c", msg::Lock{false}}}},
      {false, false, false, false, false, {}},
      {true, false, false, false, false, {}},
      {true, false, false, true, true, {}},
      {false, true, false, true, false, {}},
      {true, true, true, true, false, {LockChanged{false}, home}},
      {true, true, false, true, false, {home}},
      {true, true, true, true, true, {}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    FocusRouter r = make_router();
    if (c.away) go_away(r);
    // Lock before holding Ctrl and Alt: in the other order this press would ask to return home and
    // would not lock.
    if (c.locked_before) r.key_event(LOCK, true, false);
    if (c.ctrl_alt) {
      r.key_event(L_CTRL, true, false);
      r.key_event(L_ALT, true, false);
    }
    EXPECT_EQ(r.key_event(LOCK, c.pressed, c.repeat), c.expected) << "case " << i;
  }
}

TEST(FocusRouter, LockBlocksCrossingButStillMoves) {
  FocusRouter r = make_router();
  r.key_event(LOCK, true, false);
  EXPECT_EQ(r.local_motion(1919, 500, 5, 0), RouterActions{});
  EXPECT_EQ(r.cursor(), (Point{1919, 500}));

  FocusRouter away = make_router();
  go_away(away);
  away.key_event(LOCK, true, false);
  // From (0, 666), x would be -50 and is clamped to 0, while y becomes 676. The lock turns what
  // would be a switch into a plain move.
  EXPECT_EQ(away.move_by(-50, 10), (RouterActions{Send{"c", msg::MouseMove{0, 676}}}));
  EXPECT_EQ(away.active(), "c");
}

TEST(FocusRouter, HeldButtonsBlockCrossing) {
  struct Case {
    std::vector<bool> buttons;  // press (true) or release (false), in order
    std::uint8_t held;
  };
  // Presses are counted, not tracked per button: two presses of the same button and one release
  // leave 1, which still blocks.
  const std::vector<Case> cases = {
      {{true}, 1},
      {{true, true, false}, 1},
      {{true, false}, 0},
      {{false, false, true, false}, 0},  // releases beyond the presses stay at 0
  };
  for (const auto& c : cases) {
    FocusRouter r = make_router();
    for (const bool pressed : c.buttons) EXPECT_EQ(r.button_event(PointerButton::Left, pressed), RouterActions{});
    EXPECT_EQ(r.held_buttons(), c.held);
    r.local_motion(1919, 500, 1, 0);
    EXPECT_EQ(r.active(), c.held > 0 ? "s" : "c");
  }
}

TEST(FocusRouter, ButtonCountReachesZeroThenCrosses) {
  FocusRouter r = make_router();
  r.button_event(PointerButton::Left, true);
  r.button_event(PointerButton::Right, true);
  r.button_event(PointerButton::Right, false);
  EXPECT_EQ(r.local_motion(1919, 500, 1, 0), RouterActions{});
  r.button_event(PointerButton::Left, false);
  EXPECT_EQ(r.local_motion(1919, 500, 1, 0).size(), 1u);
  EXPECT_EQ(r.active(), "c");
}

TEST(FocusRouter, HeldCountSaturates) {
  FocusRouter r = make_router();
  // An 8-bit count that wrapped would show 300 - 256 = 44, and would pass through 0 with buttons
  // still held, letting the cursor cross.
  for (int i = 0; i < 300; ++i) r.button_event(PointerButton::Middle, true);
  EXPECT_EQ(r.held_buttons(), 255u);
}

TEST(FocusRouter, MachineGone) {
  FocusRouter r = make_router();
  go_away(r);
  r.key_event(LOCK, true, false);
  // The lock goes off without a LockChanged in the list, unlike an emptied monitor list, which
  // reports it before the switch.
  EXPECT_EQ(r.machine_gone("c"), (RouterActions{Switch{"c", "s", 960, 540, 2, {}}}));
  EXPECT_FALSE(r.locked());
  EXPECT_TRUE(r.is_home());

  FocusRouter idle = make_router();
  idle.layout().set_monitors("d", {mon(0, 0, 10, 10)});
  idle.machine_online("d");
  EXPECT_EQ(idle.machine_gone("d"), RouterActions{});
  EXPECT_FALSE(idle.online().contains("d"));
  EXPECT_TRUE(idle.layout().monitors("d").empty());
  EXPECT_TRUE(idle.online().contains("c"));

  // The server's own name never leaves: its monitors stay.
  EXPECT_EQ(idle.machine_gone("s"), RouterActions{});
  EXPECT_EQ(idle.layout().monitors("s").size(), 1u);
}

TEST(FocusRouter, EmptyMonitorListOfActiveClientSendsHome) {
  FocusRouter r = make_router();
  go_away(r);
  r.key_event(LOCK, true, false);
  EXPECT_EQ(r.set_machine_monitors("c", {}), (RouterActions{LockChanged{false}, Switch{"c", "s", 960, 540, 2, {}}}));
  // Not active, or a list of only broken monitors for an inactive machine: nothing.
  FocusRouter idle = make_router();
  EXPECT_EQ(idle.set_machine_monitors("c", {}), RouterActions{});
  // A list whose monitors are all dropped counts as empty.
  FocusRouter broken = make_router();
  go_away(broken);
  EXPECT_EQ(broken.set_machine_monitors("c", {mon(0, 0, 0, 0)}), (RouterActions{Switch{"c", "s", 960, 540, 2, {}}}));
}

TEST(FocusRouter, UnreachableTargetsClampAtTheEdge) {
  // The first router knows the monitors of "c" but not that it is online; the second has it online
  // without monitors. Either lack blocks the crossing.
  FocusRouter offline = make_router(false);
  offline.layout().set_monitors("c", {mon(0, 0, 2560, 1440)});
  EXPECT_EQ(offline.local_motion(1919, 500, 5, 0), RouterActions{});
  EXPECT_EQ(offline.cursor(), (Point{1919, 500}));

  FocusRouter bare = make_router(false);
  bare.machine_online("c");
  EXPECT_EQ(bare.local_motion(1919, 500, 5, 0), RouterActions{});
  EXPECT_TRUE(bare.is_home());
}

TEST(FocusRouter, GapBetweenOwnMonitorsClamps) {
  Layout layout;
  layout.add_link("s", Edge::Right, "c");
  // The monitors cover x from 0 to 999 and from 1100 to 2099, leaving 100 columns between them.
  layout.set_monitors("s", {mon(0, 0, 1000, 1000, true), mon(1100, 0, 1000, 1000)});
  layout.set_monitors("c", {mon(0, 0, 100, 100)});
  FocusRouter r("s", std::move(layout));
  r.machine_online("c");
  // x = 999 is the right edge of the first monitor, but the second lies farther right, and the
  // link is not taken from here.
  EXPECT_EQ(r.local_motion(999, 500, 1, 0), RouterActions{});
  // 999 + 50 = 1049 lies in the gap and is pulled back to 999, while 999 + 150 = 1149 lies on the
  // second monitor and is reached.
  EXPECT_EQ(r.move_by(50, 0), RouterActions{});
  EXPECT_EQ(r.cursor(), (Point{999, 500}));
  EXPECT_EQ(r.move_by(150, 0), RouterActions{});
  EXPECT_EQ(r.cursor(), (Point{1149, 500}));
}

TEST(FocusRouter, LocalMotionPushes) {
  struct Case {
    std::int32_t x, y, dx, dy;
    std::string reached;  // the machine active afterwards
  };
  // "l" lies to the left of the server, "t" above it.
  const std::vector<Case> cases = {
      {0, 500, 3, 0, "s"}, {0, 500, 0, 0, "l"}, {0, 500, -2, 0, "l"},
      {0, 0, 0, 0, "l"},  // the corner tries (-1, -1): the left edge wins
      {500, 0, 0, 0, "t"}, {500, 0, 0, 4, "s"}, {500, 500, 0, 0, "s"},
  };
  for (const auto& c : cases) {
    Layout layout;
    layout.add_link("s", Edge::Left, "l");
    layout.add_link("s", Edge::Top, "t");
    layout.set_monitors("s", {mon(0, 0, 1920, 1080, true)});
    layout.set_monitors("l", {mon(0, 0, 100, 100)});
    layout.set_monitors("t", {mon(0, 0, 100, 100)});
    FocusRouter r("s", std::move(layout));
    r.machine_online("l");
    r.machine_online("t");
    r.local_motion(c.x, c.y, c.dx, c.dy);
    EXPECT_EQ(r.active(), c.reached) << c.x << "," << c.y << " moving " << c.dx << "," << c.dy;
  }
}

TEST(FocusRouter, MovesWhileAwaySendOneActionEach) {
  FocusRouter r = make_router();
  go_away(r);
  EXPECT_EQ(r.move_by(0, 0), RouterActions{});
  // The client is sent absolute positions, not steps: (0, 666) plus (10, 20) is (10, 686).
  EXPECT_EQ(r.move_by(10, 20), (RouterActions{Send{"c", msg::MouseMove{10, 686}}}));
  EXPECT_EQ(r.move_by(0, -5000), (RouterActions{Send{"c", msg::MouseMove{10, 0}}}));  // unlinked top edge
  EXPECT_EQ(r.move_by(0, -1), (RouterActions{Send{"c", msg::MouseMove{10, 0}}}));     // even when unchanged
  // A diagonal step out of the bottom-right corner: the vertical part is larger.
  r.move_by(5000, 5000);
  EXPECT_EQ(r.cursor(), (Point{2559, 1439}));
  r.layout().add_link("c", Edge::Bottom, "s");
  // The step overshoots by 1 to the right and 2 downwards, so the new bottom link is used. The
  // cursor arrives one pixel inside both the top and the right edge of the server, at (1918, 1).
  EXPECT_EQ(r.move_by(1, 2), (RouterActions{Switch{"c", "s", 1918, 1, 2, {}}}));
}

TEST(FocusRouter, ExtremeMovesSaturate) {
  constexpr auto MAX = std::numeric_limits<std::int32_t>::max();
  constexpr auto MIN = std::numeric_limits<std::int32_t>::min();
  FocusRouter r = make_router();
  go_away(r);
  r.key_event(LOCK, true, false);  // keeps the focus on "c" whatever the pushes
  // The monitor covers MAX - 100 to MAX - 1 on both axes. 666 + MAX does not fit in 32 bits, so
  // the sum has to stop at the limit before it is clamped to MAX - 1.
  r.layout().set_monitors("c", {mon(MAX - 100, MAX - 100, 100, 100)});
  EXPECT_EQ(r.move_by(MAX, MAX), (RouterActions{Send{"c", msg::MouseMove{MAX - 1, MAX - 1}}}));
  EXPECT_EQ(r.move_by(MIN, MIN), (RouterActions{Send{"c", msg::MouseMove{MAX - 100, MAX - 100}}}));
  EXPECT_EQ(r.move_by(MIN, 0).size(), 1u);
  r.layout().set_monitors("c", {mon(MIN, MIN, 1, 1)});
  EXPECT_EQ(r.move_by(MIN, MIN), (RouterActions{Send{"c", msg::MouseMove{MIN, MIN}}}));
  EXPECT_EQ(r.move_by(MAX, 0).size(), 1u);
  // The cursor is already at (MIN, MIN), so a further MIN on either axis has to stop there instead
  // of overflowing. While away, local motion is sent to the client as well.
  EXPECT_EQ(r.local_motion(MIN, MIN, MIN, MIN), (RouterActions{Send{"c", msg::MouseMove{MIN, MIN}}}));
  EXPECT_EQ(r.active(), "c");
}

TEST(FocusRouter, KeysCarryModifiersAfterTheKey) {
  FocusRouter r = make_router();
  go_away(r);
  Modifiers shift;
  shift.shift = true;
  // The modifiers include the effect of the key itself: the press already carries shift, the
  // release no longer does.
  EXPECT_EQ(r.key_event(L_SHIFT, true, false), (RouterActions{Send{"c", msg::Key{L_SHIFT, true, false, shift}}}));
  EXPECT_EQ(r.key_event(L_SHIFT, false, false), (RouterActions{Send{"c", msg::Key{L_SHIFT, false, false, {}}}}));

  r.key_event(L_CTRL, true, false);
  r.key_event(R_CTRL, true, false);
  r.key_event(R_CTRL, false, false);
  // Both Ctrl keys share one flag, so releasing the right one clears it while the left is still
  // down.
  EXPECT_FALSE(r.modifiers().ctrl);

  r.key_event(HID_CAPS_LOCK, true, false);
  // The flag flips on the press alone; the release leaves it.
  r.key_event(HID_CAPS_LOCK, false, false);
  EXPECT_TRUE(r.modifiers().caps_lock);
  r.key_event(HID_CAPS_LOCK, true, false);
  EXPECT_FALSE(r.modifiers().caps_lock);
  r.key_event(HID_NUM_LOCK, true, false);
  EXPECT_TRUE(r.modifiers().num_lock);
}

TEST(FocusRouter, ForwardOnlyWhileAway) {
  FocusRouter r = make_router();
  EXPECT_EQ(r.key_event(4, true, false), RouterActions{});
  EXPECT_EQ(r.wheel_event(0, -120), RouterActions{});
  go_away(r);
  EXPECT_EQ(r.wheel_event(0, -120), (RouterActions{Send{"c", msg::Wheel{0, -120}}}));
  EXPECT_EQ(r.button_event(PointerButton::X2, true),
            (RouterActions{Send{"c", msg::MouseButton{PointerButton::X2, true}}}));
  EXPECT_EQ(r.forward(msg::Heartbeat{}), (RouterActions{Send{"c", msg::Heartbeat{}}}));
}

TEST(FocusRouter, ReturnHomeWhileHomeOnlyUnlocks) {
  FocusRouter r = make_router();
  EXPECT_EQ(r.return_home(), RouterActions{});
  r.key_event(LOCK, true, false);
  // Nothing is switched, so the switch number stays at 0.
  EXPECT_EQ(r.return_home(), (RouterActions{LockChanged{false}}));
  EXPECT_EQ(r.switch_seq(), 0u);
}

}  // namespace
}  // namespace corvane
