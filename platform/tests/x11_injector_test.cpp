/*
 * Sends input through an injector into a private Xvfb server and checks from outside what arrived.
 * A separate connection polls the server's pointer, key and button state, while a recorder window
 * collects the events in order. State is polled until it matches, because the injector and the
 * observers use different connections. Events of preparing steps have to be taken out of the
 * recorder before the ones under test are compared. The last test runs two injectors one after the
 * other, since pressed keys are held by the server and not by the program.
 */
#include <gtest/gtest.h>

#include "corvane/testing/eventually.hpp"
#include "corvane/testing/x11.hpp"
#include "corvane/testing/xvfb.hpp"
#include "print.hpp"
#include "x11/x11_injector.hpp"

namespace corvane {
namespace {

using testing::eventually;
using testing::XConnection;
using testing::XEventRecord;
using testing::XEventRecorder;
using testing::Xvfb;

// The X state mask has bits for buttons 1 to 5 only and shares its word with the modifier keys.
// Masking with this leaves just the buttons; 8 and 9 can be checked through events alone.
constexpr unsigned ALL_BUTTONS = Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask;

// "button 4 down" style summary of the listener's button events.
std::vector<std::pair<unsigned, bool>> buttons_of(const std::vector<XEventRecord>& evs) {
  // Other kinds of events are dropped and the order is kept, so a mixed recording can be compared
  // by its buttons. True stands for a press.
  std::vector<std::pair<unsigned, bool>> out;
  for (const auto& e : evs) {
    if (e.kind == XEventRecord::ButtonDown || e.kind == XEventRecord::ButtonUp)
      out.emplace_back(e.code, e.kind == XEventRecord::ButtonDown);
  }
  return out;
}

class X11InjectorTest : public ::testing::Test {
 protected:
  // The server has to come first, as the other two connect to it by name. Probe and injector have
  // their own connections, so what the probe sees has passed through the server.
  Xvfb x{1920, 1080};
  XConnection probe{x.name()};
  X11Injector inj{x.name()};
};

TEST_F(X11InjectorTest, MovesThePointerToTheExactPoint) {
  // Includes both extreme corners: on a 1920 x 1080 screen the last pixel is 1919, 1079, where an
  // error of one in scaling or clamping would show.
  const std::pair<int, int> points[] = {{123, 456}, {0, 0}, {1919, 1079}, {960, 1}};
  for (auto [px, py] : points) {
    ASSERT_TRUE(inj.move_absolute(px, py));
    EXPECT_TRUE(eventually([&] { return probe.pointer().x == px && probe.pointer().y == py; }))
        << px << "," << py << " but at " << probe.pointer().x << "," << probe.pointer().y;
  }
}

TEST_F(X11InjectorTest, KeysArriveAsEvdevPlusEight) {
  XEventRecorder window(x.name());
  struct Row {
    std::uint16_t hid;
    unsigned keycode;
  };
  // HID usage 4, the A key, is evdev code 30, and X adds 8 to give keycode 38.
  const Row rows[] = {{4, 38}, {71, 78}, {72, 127}, {73, 118}, {83, 77}, {230, 108}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.hid);
    ASSERT_TRUE(inj.key(r.hid, true));
    EXPECT_TRUE(eventually([&] { return probe.key_down(r.keycode); }));
    ASSERT_TRUE(inj.key(r.hid, false));
    EXPECT_TRUE(eventually([&] { return !probe.key_down(r.keycode); }));
    // Also empties the recorder, so the next row sees only its own press and release.
    const auto seen = window.take(2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].kind, XEventRecord::KeyDown);
    EXPECT_EQ(seen[0].code, r.keycode);
    EXPECT_EQ(seen[1].kind, XEventRecord::KeyUp);
  }
  // A usage without a mapping is refused with an error that names it in hex.
  EXPECT_EQ(inj.key(0x32, true).error(), PlatformError::failed("unmapped key 0x32"));
}

TEST_F(X11InjectorTest, ButtonsAndWheels) {
  XEventRecorder window(x.name());
  ASSERT_TRUE(inj.move_absolute(50, 50));
  // Drops whatever the pointer's move onto the window produced, so that the counts below start at
  // the first button.
  window.take();
  ASSERT_TRUE(inj.button(PointerButton::Left, true));
  EXPECT_TRUE(eventually([&] { return (probe.buttons_held() & ALL_BUTTONS) == Button1Mask; }));
  ASSERT_TRUE(inj.button(PointerButton::Left, false));
  for (auto b : {PointerButton::Right, PointerButton::Middle, PointerButton::X1, PointerButton::X2}) {
    ASSERT_TRUE(inj.button(b, true));
    ASSERT_TRUE(inj.button(b, false));
  }
  using P = std::pair<unsigned, bool>;
  // X numbers the middle button 2 and the right one 3. Numbers 4 to 7 are the wheel directions,
  // which is why X1 and X2 arrive as 8 and 9.
  EXPECT_EQ(buttons_of(window.take(10)), (std::vector<P>{{1, true},
                                                         {1, false},
                                                         {3, true},
                                                         {3, false},
                                                         {2, true},
                                                         {2, false},
                                                         {8, true},
                                                         {8, false},
                                                         {9, true},
                                                         {9, false}}));

  // 120 is one notch, and each notch arrives as a press and a release of a wheel button. The calls
  // add up to 1 + 3 + 1 + 1 = 6 notches, hence the 12 events taken below.
  ASSERT_TRUE(inj.wheel(0, 120));     // up
  ASSERT_TRUE(inj.wheel(120, -240));  // two down, then one right
  ASSERT_TRUE(inj.wheel(-120, 0));    // left
  ASSERT_TRUE(inj.wheel(0, 60));      // half a notch: kept
  ASSERT_TRUE(inj.wheel(0, 60));      // adds up to one
  EXPECT_EQ(buttons_of(window.take(12)), (std::vector<P>{{4, true},
                                                         {4, false},
                                                         {5, true},
                                                         {5, false},
                                                         {5, true},
                                                         {5, false},
                                                         {7, true},
                                                         {7, false},
                                                         {6, true},
                                                         {6, false},
                                                         {4, true},
                                                         {4, false}}));
}

TEST_F(X11InjectorTest, ReleaseAllReleasesKeysThenButtonsInPressingOrder) {
  XEventRecorder window(x.name());
  ASSERT_TRUE(inj.move_absolute(50, 50));
  ASSERT_TRUE(inj.button(PointerButton::Left, true));
  ASSERT_TRUE(inj.button(PointerButton::Right, true));
  ASSERT_TRUE(inj.button(PointerButton::Left, true));  // again: now held after Right
  ASSERT_TRUE(inj.key(4, true));
  ASSERT_TRUE(inj.key(225, true));
  EXPECT_TRUE(eventually([&] { return probe.key_down(38) && probe.key_down(50); }));
  // Takes the presses out, so that the next four events are those of release_all.
  window.take(7);

  ASSERT_TRUE(inj.release_all());
  const auto seen = window.take(4);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].kind, XEventRecord::KeyUp);
  EXPECT_EQ(seen[1].kind, XEventRecord::KeyUp);
  // Left was pressed first, but its second press moved it behind Right, so 3 is released before 1.
  EXPECT_EQ(buttons_of(seen), (std::vector<std::pair<unsigned, bool>>{{3, false}, {1, false}}));
  EXPECT_TRUE(eventually([&] { return !probe.key_down(38) && !probe.key_down(50); }));
  EXPECT_TRUE(eventually([&] { return (probe.buttons_held() & ALL_BUTTONS) == 0; }));

  ASSERT_TRUE(inj.release_all());  // nothing held any more: nothing sent
  // Silence can only be observed for a time: the recorder is watched for 150 ms.
  EXPECT_TRUE(window.take(1, std::chrono::milliseconds(150)).empty());
}

// The X server keeps what XTest pressed held after the program that pressed it is
// gone: an injector killed while it held Shift, a key and a button leaves them held.
// The next injector releases them as it reaches the display, before its first
// event.
TEST(X11InjectorLeftOver, TheNextInjectorReleasesWhatAnEndedOneLeftHeld) {
  Xvfb x{1920, 1080};
  XConnection probe{x.name()};
  {
    X11Injector ended{x.name()};
    ASSERT_TRUE(ended.move_absolute(50, 50));
    ASSERT_TRUE(ended.key(225, true));  // left shift
    ASSERT_TRUE(ended.key(11, true));   // h
    ASSERT_TRUE(ended.button(PointerButton::Left, true));
    // Destroyed without releasing, as a killed process would be.
  }
  // Confirms the premise before the second injector starts: usages 225 and 11, keycodes 50 and 43,
  // are still down although their injector is gone.
  ASSERT_TRUE(eventually([&] { return probe.key_down(50) && probe.key_down(43); }));
  ASSERT_EQ(probe.buttons_held() & ALL_BUTTONS, unsigned{Button1Mask});

  X11Injector next{x.name()};
  // This injector has pressed nothing itself, so what gets released must come from the server's
  // state. The call makes it reach the display.
  ASSERT_TRUE(next.release_all());
  EXPECT_TRUE(eventually([&] { return probe.keys_down().empty(); })) << probe.keys_down().size() << " keys held";
  EXPECT_TRUE(eventually([&] { return (probe.buttons_held() & ALL_BUTTONS) == 0; }));
}

}  // namespace
}  // namespace corvane
