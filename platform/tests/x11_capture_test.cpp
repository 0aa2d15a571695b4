#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <string>
#include <variant>
#include <vector>
#include <memory>

#include <X11/Xlib.h>

#include "capture_probe.hpp"
#include "corvane/testing/eventually.hpp"
#include "corvane/testing/x11.hpp"
#include "corvane/testing/xvfb.hpp"
#include "print.hpp"
#include "x11/x11_capture.hpp"

namespace corvane {
namespace {

using testing::before_marker;
using testing::collect;
using testing::MARKER_KEYCODE;
using testing::XDriver;
using testing::XEventRecord;
using testing::XEventRecorder;
using testing::Xvfb;

constexpr std::uint16_t SCROLL_LOCK = 71;
constexpr unsigned KC_A = 30 + 8;           // HID 4
constexpr unsigned KC_RIGHT_ALT = 100 + 8;  // HID 230
constexpr unsigned KC_SCROLL_LOCK = 70 + 8;
constexpr unsigned KC_CAPS_LOCK = 58 + 8;   // HID 57
constexpr unsigned KC_NUM_LOCK = 69 + 8;    // HID 83
constexpr unsigned KC_LEFT_CTRL = 29 + 8;   // HID 224
constexpr unsigned KC_LEFT_ALT = 56 + 8;    // HID 226
constexpr unsigned KC_F13 = 183 + 8;        // no row in the key table
constexpr unsigned KC_VOLUME_UP = 115 + 8;  // no row either

template <typename... E>
std::vector<InputEvent> events(E... e) {
  return {InputEvent(e)...};
}

std::vector<unsigned> keycodes_of(const std::vector<XEventRecord>& evs, XEventRecord::Kind kind) {
  std::vector<unsigned> out;
  for (const auto& e : evs) {
    if (e.kind == kind) out.push_back(e.code);
  }
  return out;
}

class X11CaptureTest : public ::testing::Test {
 protected:
  Xvfb x{1920, 1080};  // first: outlives every connection below
  XDriver hw{x.name()};
  ChannelPair<InputEvent> ch = make_channel<InputEvent>(0);
  X11Capture cap{SCROLL_LOCK, x.name()};

  // The "hardware" moves by exactly what it is told: the server's pointer
  // acceleration, which follows the speed it measures, would scale the steps of
  // a busy test now and then.
  X11CaptureTest() { hw.no_acceleration(); }

  void start() { ASSERT_TRUE(cap.start(sink_into(ch.tx))); }
  // Moves the pointer and forgets the resulting events.
  void place(int px, int py) {
    hw.move_to(px, py);
    ASSERT_TRUE(before_marker(hw, ch.rx));
  }
  // Nothing was reported beyond what the test took already.
  void expect_nothing_more() {
    auto more = before_marker(hw, ch.rx);
    ASSERT_TRUE(more) << "the marker key never arrived";
    EXPECT_TRUE(more->empty()) << ::testing::PrintToString(*more);
  }
  void wait_parked_at(int px, int py) {
    const testing::Point want{px, py};
    ASSERT_TRUE(testing::eventually([&] { return hw.pointer() == want; })) << testing::to_string(hw.pointer());
  }
};

TEST_F(X11CaptureTest, ReportsHardwareInputInOrderAndPassesItOnWhileNotCaptured) {
  hw.move_to(300, 400);
  XEventRecorder window(x.name());
  start();

  hw.move_to(310, 395);
  for (unsigned b : {1u, 3u, 2u, 8u, 9u, 4u, 5u, 6u, 7u}) {
    hw.button(b, true);
    hw.button(b, false);
  }
  hw.key(KC_F13, true);
  hw.key(KC_F13, false);
  hw.key(KC_A, true);
  hw.key(KC_A, false);
  hw.key(KC_RIGHT_ALT, true);
  hw.key(KC_RIGHT_ALT, false);

  using input::Button, input::Key, input::MoveAbsolute, input::Wheel;
  const std::vector<InputEvent> want = {
      MoveAbsolute{310, 395, 10, -5},
      Button{PointerButton::Left, true},
      Button{PointerButton::Left, false},
      Button{PointerButton::Right, true},
      Button{PointerButton::Right, false},
      Button{PointerButton::Middle, true},
      Button{PointerButton::Middle, false},
      Button{PointerButton::X1, true},
      Button{PointerButton::X1, false},
      Button{PointerButton::X2, true},
      Button{PointerButton::X2, false},
      Wheel{0, 120},
      Wheel{0, -120},
      Wheel{-120, 0},
      Wheel{120, 0},
      Key{4, true, false},
      Key{4, false, false},
      Key{230, true, false},
      Key{230, false, false},
  };
  EXPECT_EQ(collect(ch.rx, want.size()), want);
  expect_nothing_more();

  const auto seen = window.take(8);
  EXPECT_EQ(keycodes_of(seen, XEventRecord::KeyDown), (std::vector{KC_F13, KC_A, KC_RIGHT_ALT, MARKER_KEYCODE}));
}

TEST_F(X11CaptureTest, LockKeyIsReportedAndSwallowedWhileNotCaptured) {
  XEventRecorder window(x.name());
  start();
  hw.key(KC_SCROLL_LOCK, true);
  hw.key(KC_SCROLL_LOCK, false);
  hw.key(KC_A, true);
  hw.key(KC_A, false);

  const std::vector<InputEvent> want = {input::Key{SCROLL_LOCK, true, false}, input::Key{SCROLL_LOCK, false, false},
                                        input::Key{4, true, false}, input::Key{4, false, false}};
  EXPECT_EQ(collect(ch.rx, want.size()), want);
  const auto seen = window.take(2);
  EXPECT_EQ(keycodes_of(seen, XEventRecord::KeyDown), std::vector{KC_A});
  EXPECT_EQ(keycodes_of(seen, XEventRecord::KeyUp), std::vector{KC_A});
}

TEST_F(X11CaptureTest, FirstMotionAfterStartOrWarpIsMeasuredFromThatPoint) {
  hw.move_to(700, 700);
  start();
  hw.move_to(705, 690);
  EXPECT_EQ(collect(ch.rx, 1), events(input::MoveAbsolute{705, 690, 5, -10}));

  ASSERT_TRUE(cap.warp_cursor(500, 600));
  EXPECT_EQ(hw.pointer().x, 500);
  EXPECT_EQ(hw.pointer().y, 600);
  hw.move_to(503, 590);
  EXPECT_EQ(collect(ch.rx, 1), events(input::MoveAbsolute{503, 590, 3, -10}));
}

TEST_F(X11CaptureTest, WhileCapturedNothingReachesWindowsAndMotionIsRelativeToThePark) {
  XEventRecorder window(x.name());
  start();
  ASSERT_TRUE(cap.set_captured(true));
  wait_parked_at(960, 540);  // centre of the only monitor
  window.take();             // whatever came before the grab

  hw.move_by(7, -3);
  EXPECT_EQ(collect(ch.rx, 1), events(input::MoveRelative{7, -3}));
  wait_parked_at(960, 540);
  hw.move_to(980, 550);
  EXPECT_EQ(collect(ch.rx, 1), events(input::MoveRelative{20, 10}));
  wait_parked_at(960, 540);

  hw.button(1, true);
  hw.button(1, false);
  hw.button(4, true);
  hw.button(4, false);
  hw.key(KC_A, true);
  hw.key(KC_A, false);
  const std::vector<InputEvent> want = {input::Button{PointerButton::Left, true},
                                        input::Button{PointerButton::Left, false}, input::Wheel{0, 120},
                                        input::Key{4, true, false}, input::Key{4, false, false}};
  EXPECT_EQ(collect(ch.rx, want.size()), want);
  expect_nothing_more();
  EXPECT_TRUE(window.take().empty());

  // Capture off: input reaches the window again; the cursor stays parked
  // until moved, and motion is measured from the park point.
  ASSERT_TRUE(cap.set_captured(false));
  EXPECT_EQ(hw.pointer().x, 960);
  hw.key(KC_A, true);
  hw.key(KC_A, false);
  hw.move_to(100, 140);
  const std::vector<InputEvent> after = {input::Key{4, true, false}, input::Key{4, false, false},
                                         input::MoveAbsolute{100, 140, -860, -400}};
  EXPECT_EQ(collect(ch.rx, after.size()), after);
  EXPECT_EQ(keycodes_of(window.take(3), XEventRecord::KeyDown), std::vector{KC_A});
}

// Under the grab motion and keys come to the capture on two connections. A key
// pressed, then a move, then the key released: reported in that order also when
// the move and the release both wait while the press is being handed on.
TEST_F(X11CaptureTest, WhileCapturedMotionKeepsItsPlaceBetweenKeys) {
  // Holds the capture thread inside the sink on the first press of A.
  struct Gate {
    std::promise<void> reached, release;
    std::shared_future<void> released = release.get_future().share();
    bool first = true;
  };
  auto gate = std::make_shared<Gate>();
  auto reached = gate->reached.get_future();
  ASSERT_TRUE(cap.start([gate, tx = ch.tx](const InputEvent& e) mutable {
    if (gate->first && e == InputEvent(input::Key{4, true, false})) {
      gate->first = false;
      gate->reached.set_value();
      gate->released.wait();
    }
    return tx.try_send(e) == SendStatus::Ok;
  }));
  ASSERT_TRUE(cap.set_captured(true));
  wait_parked_at(960, 540);

  hw.key(KC_A, true);
  ASSERT_EQ(reached.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  hw.move_by(5, 0);
  hw.key(KC_A, false);  // the server has sent both once this returns
  gate->release.set_value();
  const std::vector<InputEvent> want = {input::Key{4, true, false}, input::MoveRelative{5, 0},
                                        input::Key{4, false, false}};
  EXPECT_EQ(collect(ch.rx, want.size()), want);
}

TEST_F(X11CaptureTest, WhileCapturedKeysWithoutAMappingStillReachLocalPrograms) {
  XEventRecorder window(x.name());
  start();
  ASSERT_TRUE(cap.set_captured(true));
  wait_parked_at(960, 540);
  window.take();

  for (unsigned code : {KC_VOLUME_UP, KC_A, KC_F13}) {
    hw.key(code, true);
    hw.key(code, false);
  }
  EXPECT_EQ(collect(ch.rx, 2), events(input::Key{4, true, false}, input::Key{4, false, false}));
  expect_nothing_more();
  const auto seen = window.take(4);
  EXPECT_EQ(keycodes_of(seen, XEventRecord::KeyDown), (std::vector{KC_VOLUME_UP, KC_F13}));
  EXPECT_EQ(keycodes_of(seen, XEventRecord::KeyUp), (std::vector{KC_VOLUME_UP, KC_F13}));
}

TEST_F(X11CaptureTest, WhenAnotherClientGrabsAMappedKeyTheWholeKeyboardIsTaken) {
  // A desktop shortcut on Ctrl+A held by another client.
  testing::XConnection shortcut(x.name());
  XGrabKey(shortcut.display(), KC_A, ControlMask, shortcut.root(), False, GrabModeAsync, GrabModeAsync);
  shortcut.sync();
  XEventRecorder window(x.name());
  start();
  ASSERT_TRUE(cap.set_captured(true));
  wait_parked_at(960, 540);
  window.take();

  for (unsigned code : {KC_A, KC_VOLUME_UP}) {
    hw.key(code, true);
    hw.key(code, false);
  }
  EXPECT_EQ(collect(ch.rx, 2), events(input::Key{4, true, false}, input::Key{4, false, false}));
  expect_nothing_more();
  EXPECT_TRUE(window.take().empty()) << "a key reached a local program";
}

// An open menu, a drag, a screen locker or a game holds an active grab: input
// would reach that program as well as the other computer.
TEST_F(X11CaptureTest, CaptureIsRefusedWhileAnotherClientHoldsAnActiveGrab) {
  struct Case {
    const char* name;
    bool keyboard;  // else the pointer
    const char* why;
  };
  const Case cases[] = {
      {"keyboard", true, "another program holds the keyboard grab"},
      {"pointer", false, "another program holds the pointer grab"},
  };
  start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    place(500, 300);
    testing::XConnection other(x.name());
    ASSERT_TRUE(c.keyboard ? other.grab_keyboard() : other.grab_pointer());

    const auto refused = cap.set_captured(true);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), PlatformError::failed(c.why));
    // Nothing changed: the pointer stays where it was, and its motion is the
    // server's own.
    EXPECT_EQ(hw.pointer(), (testing::Point{500, 300}));
    hw.move_to(510, 300);
    EXPECT_EQ(collect(ch.rx, 1), events(input::MoveAbsolute{510, 300, 10, 0}));

    // Once that program lets go, the capture is taken.
    other.ungrab();
    ASSERT_TRUE(cap.set_captured(true));
    wait_parked_at(960, 540);
    hw.move_by(4, 0);
    EXPECT_EQ(collect(ch.rx, 1), events(input::MoveRelative{4, 0}));
    ASSERT_TRUE(cap.set_captured(false));
  }
}

// X toggles a lock before it hands the grabbed key over: a lock key pressed for
// the other computer must not stay toggled here.
TEST_F(X11CaptureTest, LockKeysPressedWhileCapturedAreAsBeforeOnceReleased) {
  start();
  hw.tap(KC_NUM_LOCK);  // Num Lock on, Caps Lock off
  ASSERT_EQ(collect(ch.rx, 2).size(), 2u);
  const unsigned before = hw.locked_modifiers();
  ASSERT_NE(before, 0u);

  ASSERT_TRUE(cap.set_captured(true));
  wait_parked_at(960, 540);
  hw.tap(KC_CAPS_LOCK);
  hw.tap(KC_NUM_LOCK);
  EXPECT_EQ(collect(ch.rx, 4), events(input::Key{57, true, false}, input::Key{57, false, false},
                                      input::Key{83, true, false}, input::Key{83, false, false}));
  ASSERT_NE(hw.locked_modifiers(), before);  // what the other computer toggled

  ASSERT_TRUE(cap.set_captured(false));
  EXPECT_EQ(hw.locked_modifiers(), before);
}

// The way home is Ctrl+Alt+lock key: capture ends while the lock key is still
// down, and its release, whenever it comes, must not reach a local program.
TEST_F(X11CaptureTest, TheLockKeyReleasedAfterCaptureEndsNeverReachesLocalPrograms) {
  struct Case {
    const char* name;
    std::vector<unsigned> releases;  // in this order, after capture ended
  };
  const Case cases[] = {
      {"lock key first", {KC_SCROLL_LOCK, KC_LEFT_ALT, KC_LEFT_CTRL}},
      {"lock key last", {KC_LEFT_CTRL, KC_LEFT_ALT, KC_SCROLL_LOCK}},
  };
  XEventRecorder window(x.name());
  start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(cap.set_captured(true));
    wait_parked_at(960, 540);
    for (unsigned code : {KC_LEFT_CTRL, KC_LEFT_ALT, KC_SCROLL_LOCK}) hw.key(code, true);
    ASSERT_EQ(collect(ch.rx, 3).size(), 3u);
    window.take();

    ASSERT_TRUE(cap.set_captured(false));
    for (unsigned code : c.releases) hw.key(code, false);
    ASSERT_EQ(collect(ch.rx, 3).size(), 3u);
    // The keyboard is local again: A reaches the window, and nothing of the lock
    // key came before it.
    hw.tap(KC_A);
    EXPECT_EQ(collect(ch.rx, 2), events(input::Key{4, true, false}, input::Key{4, false, false}));
    ASSERT_TRUE(window.wait_for([](const XEventRecord& e) { return e.kind == XEventRecord::KeyUp && e.code == KC_A; },
                                std::chrono::seconds(5)))
        << window.dump();
    for (const auto& e : window.events()) EXPECT_NE(e.code, KC_SCROLL_LOCK) << to_string(e);
    window.clear();
  }
}

TEST_F(X11CaptureTest, NoMotionIsLostUnderTheGrabAtFullSpeed) {
  start();
  ASSERT_TRUE(cap.set_captured(true));
  wait_parked_at(960, 540);
  // 3000 one-pixel steps, down and right in turn, each synced with the server as
  // fast as it takes them, in three bursts. A burst goes at most 500 pixels each way
  // from the park point, so that none reaches the screen's edge even when a busy
  // machine lets the capture warp the pointer back only after the burst.
  long sum_x = 0, sum_y = 0;
  auto counted = [&](long want) {
    return [&, want] {
      std::optional<InputEvent> e;
      while (ch.rx.try_recv(e) == RecvStatus::Item) {
        if (const auto* m = std::get_if<input::MoveRelative>(&*e)) {
          sum_x += m->dx;
          sum_y += m->dy;
        }
      }
      return sum_x == want && sum_y == want;
    };
  };
  for (int burst = 1; burst <= 3; ++burst) {
    SCOPED_TRACE(burst);
    for (int i = 0; i < 1000; ++i) hw.move_by(i % 2, 1 - i % 2);
    EXPECT_TRUE(testing::eventually(counted(500L * burst), std::chrono::seconds(10))) << sum_x << "," << sum_y;
    wait_parked_at(960, 540);
  }
}

struct EdgeCase {
  const char* name;
  int start_x, start_y;
  bool relative;  // else absolute XTest motion
  int mx, my;
  input::MoveAbsolute want;
};

TEST_F(X11CaptureTest, PushAgainstAnOuterEdgeIsReported) {
  start();
  const int r = 1919, b = 1079;
  const EdgeCase cases[] = {
      {"right edge, relative", r, 300, true, 5, 0, {r, 300, 5, 0}},
      {"right edge, absolute beyond", r, 300, false, 1930, 300, {r, 300, 11, 0}},
      {"left edge, relative", 0, 300, true, -4, 0, {0, 300, -4, 0}},
      {"bottom edge, relative", 500, b, true, 0, 6, {500, b, 0, 6}},
      {"right edge, diagonal", r, 300, true, 3, 2, {r, 302, 3, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    place(c.start_x, c.start_y);
    if (c.relative) {
      hw.move_by(c.mx, c.my);
    } else {
      hw.move_to(c.mx, c.my);
    }
    EXPECT_EQ(collect(ch.rx, 1), events(c.want));
  }
  // A pointer resting inside the screen with no motion reports nothing.
  place(500, 300);
  hw.move_to(500, 300);
  expect_nothing_more();
}

// Not captured, motion well inside a screen need not be reported, but the motion
// that lands on an edge of the screen or of a monitor, and a push beyond it, are:
// steps of a few pixels from inside up to the edge, the last report taken.
struct EdgeRun {
  const char* name;
  std::vector<std::vector<std::string>> monitors;  // xrandr commands run before the capture starts
  int start_x, start_y;
  int step_x, step_y, steps;
  input::MoveAbsolute want_last;  // dx/dy checked only when want_push
  bool want_push;
};

TEST(X11CaptureEdges, MotionOntoAnEdgeAfterALongRunInsideIsReported) {
  const EdgeRun runs[] = {
      // 1800 + 40 * 3 passes 1919: the 40th step lands on the edge, the 41st pushes.
      {"right edge of the screen", {}, 1800, 500, 3, 0, 41, {1919, 500, 3, 0}, true},
      {"left edge of the screen", {}, 130, 500, -3, 0, 45, {0, 500, -3, 0}, true},
      // The right-hand monitor is shorter than the screen: its bottom edge at 699
      // lies inside the screen (600 + 33 * 3 = 699).
      {"bottom edge of a shorter monitor",
       {{"xrandr", "--setmonitor", "LEFT", "1000/260x1080/290+0+0", "screen"},
        {"xrandr", "--setmonitor", "RIGHT", "920/240x700/190+1000+0", "none"}},
       1500,
       600,
       0,
       3,
       33,
       {1500, 699, 0, 0},
       false},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.name);
    Xvfb x{1920, 1080};
    for (const auto& cmd : run.monitors) {
      ASSERT_EQ(x.run(cmd), 0);
    }
    XDriver hw{x.name()};
    hw.no_acceleration();
    auto ch = make_channel<InputEvent>(0);
    X11Capture cap{SCROLL_LOCK, x.name()};
    hw.move_to(run.start_x, run.start_y);
    ASSERT_TRUE(cap.start(sink_into(ch.tx)));
    for (int i = 0; i < run.steps; ++i) hw.move_by(run.step_x, run.step_y);
    const auto seen = before_marker(hw, ch.rx);
    ASSERT_TRUE(seen) << "the marker key never arrived";
    ASSERT_FALSE(seen->empty());
    const auto* last = std::get_if<input::MoveAbsolute>(&seen->back());
    ASSERT_NE(last, nullptr) << ::testing::PrintToString(*seen);
    EXPECT_EQ(last->x, run.want_last.x);
    EXPECT_EQ(last->y, run.want_last.y);
    if (run.want_push) {
      EXPECT_EQ(*last, run.want_last) << ::testing::PrintToString(*seen);
    }
  }
}

// Another program moves the pointer onto an edge (no motion of a device shows it):
// a push there is still reported, once the position worked out from the deltas
// is no longer trusted.
TEST_F(X11CaptureTest, PushAfterAnotherProgramMovedThePointerOntoAnEdgeIsReported) {
  start();
  place(960, 540);
  hw.move_by(2, 0);  // reported or not: from here on the capture may work the position out
  testing::XConnection other(x.name());
  XWarpPointer(other.display(), None, other.root(), 0, 0, 0, 0, 1919, 540);
  other.sync();
  std::vector<InputEvent> seen;
  const bool pushed = testing::eventually(
      [&] {
        hw.move_by(2, 0);
        std::optional<InputEvent> e;
        while (ch.rx.try_recv(e) == RecvStatus::Item) seen.push_back(*e);
        for (const auto& ev : seen) {
          const auto* m = std::get_if<input::MoveAbsolute>(&ev);
          if (m && m->x == 1919 && m->y == 540 && m->dx > 0) return true;
        }
        return false;
      },
      std::chrono::seconds(10));
  EXPECT_TRUE(pushed) << ::testing::PrintToString(seen);
}

TEST_F(X11CaptureTest, SecondStartFails) {
  start();
  auto other = make_channel<InputEvent>(0);
  EXPECT_EQ(cap.start(sink_into(other.tx)).error(), PlatformError::failed("capture already started"));
  hw.key(KC_A, true);
  hw.key(KC_A, false);
  EXPECT_EQ(collect(ch.rx, 2).size(), 2u);  // the first capture goes on
}

TEST(X11CaptureGone, ServerGoingAwayStopsTheThreadQuietly) {
  auto ch = make_channel<InputEvent>(0);
  std::optional<Xvfb> x(std::in_place);
  X11Capture cap(SCROLL_LOCK, x->name());
  ASSERT_TRUE(cap.start(sink_into(ch.tx)));
  x.reset();
  auto r = cap.warp_cursor(1, 1);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, PlatformError::Kind::Failed);
  (void)cap.set_captured(true);  // returns without waiting for a thread that is gone
}

}  // namespace
}  // namespace corvane
