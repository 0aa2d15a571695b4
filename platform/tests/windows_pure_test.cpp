// The system-independent parts of the Win32 backend.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>

#include "corvane/platform/key_table.hpp"
#include "windows/pure/desktop_state.hpp"
#include "windows/pure/hook_mapping.hpp"
#include "windows/pure/injection_records.hpp"
#include "windows/pure/texts.hpp"
#include "windows/pure/wide_text.hpp"

namespace corvane::win {
namespace {

// ---- mouse hook ----------------------------------------------------------------

struct MouseCase {
  std::uint32_t message;
  std::uint32_t mouse_data;
  std::optional<InputEvent> event;
};

TEST(WindowsHookMapping, MouseMessages) {
  const MouseCase cases[] = {
      {0x201, 0, input::Button{PointerButton::Left, true}},
      {0x202, 0, input::Button{PointerButton::Left, false}},
      {0x204, 0, input::Button{PointerButton::Right, true}},
      {0x205, 0, input::Button{PointerButton::Right, false}},
      {0x207, 0, input::Button{PointerButton::Middle, true}},
      {0x208, 0, input::Button{PointerButton::Middle, false}},
      {0x20B, 0x00010000, input::Button{PointerButton::X1, true}},
      {0x20C, 0x00010000, input::Button{PointerButton::X1, false}},
      {0x20B, 0x00020000, input::Button{PointerButton::X2, true}},
      {0x20C, 0x00020000, input::Button{PointerButton::X2, false}},
      {0x20A, 0x00780000, input::Wheel{0, 120}},
      {0x20A, 0xFF880000, input::Wheel{0, -120}},
      {0x20E, 0xFF100000, input::Wheel{-240, 0}},
      {0x20E, 0x0078FFFF, input::Wheel{120, 0}},  // the low word is ignored
      // moves are handled by the movement rule; double-clicks and others give nothing
      {0x200, 0, std::nullopt},
      {0x203, 0, std::nullopt},
      {0x206, 0, std::nullopt},
      {0x209, 0, std::nullopt},
      {0x20D, 0x00010000, std::nullopt},
      {0x1FF, 0, std::nullopt},
      {0x20F, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mouse_message_event(c.message, c.mouse_data), c.event) << std::hex << c.message;
  }
}

TEST(WindowsHookMapping, MovementRule) {
  // Not captured: position and change against the last known point.
  EXPECT_EQ(uncaptured_move({105, 90}, {100, 100}), (input::MoveAbsolute{105, 90, 5, -10}));
  EXPECT_EQ(uncaptured_move({-1920, 0}, {0, 0}), (input::MoveAbsolute{-1920, 0, -1920, 0}));

  // Captured without a readable cursor: against the park spot, no re-park.
  auto m = captured_move({970, 540}, {960, 540}, std::nullopt);
  EXPECT_EQ(m.event, (input::MoveRelative{10, 0}));
  EXPECT_FALSE(m.repark_needed);

  // Captured with the real cursor: against it; 3 pixels off requests a re-park, 2 do not.
  m = captured_move({970, 545}, {960, 540}, Point{963, 540});
  EXPECT_EQ(m.event, (input::MoveRelative{7, 5}));
  EXPECT_TRUE(m.repark_needed);
  m = captured_move({970, 545}, {960, 540}, Point{962, 538});
  EXPECT_EQ(m.event, (input::MoveRelative{8, 7}));
  EXPECT_FALSE(m.repark_needed);
  m = captured_move({0, 0}, {960, 540}, Point{960, 537});
  EXPECT_TRUE(m.repark_needed);
}

// Moves the system made before the cursor was parked come with their old positions:
// measured from where the pointer was then, until one made after the park shows.
TEST(WindowsHookMapping, MovesFromBeforeTheParkAreMeasuredFromWhereThePointerWas) {
  const Point park{960, 540};
  std::optional<Point> parked_from = Point{1919, 500};
  EXPECT_EQ(pre_park_move({1929, 500}, park, parked_from), (input::MoveRelative{10, 0}));
  EXPECT_EQ(parked_from, (Point{1929, 500}));
  EXPECT_EQ(pre_park_move({1939, 505}, park, parked_from), (input::MoveRelative{10, 5}));
  // The first move made after the park: measured by captured_move; the rest as well.
  EXPECT_EQ(pre_park_move({970, 545}, park, parked_from), std::nullopt);
  EXPECT_EQ(parked_from, std::nullopt);
  EXPECT_EQ(pre_park_move({1929, 500}, park, parked_from), std::nullopt);
}

TEST(WindowsHookMapping, ParkTolerance) {
  const struct {
    Point real;
    bool beyond;
  } cases[] = {
      {{960, 540}, false}, {{962, 540}, false}, {{958, 542}, false}, {{963, 540}, true},
      {{957, 540}, true},  {{960, 543}, true},  {{960, 537}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(beyond_park_tolerance(c.real, {960, 540}), c.beyond) << c.real.x << "," << c.real.y;
  }
}

// ---- keyboard hook ---------------------------------------------------------------

TEST(WindowsHookMapping, KeyNumbersAndUsages) {
  const struct {
    std::uint32_t scan;
    std::uint32_t flags;
    std::uint16_t number;
    std::optional<std::uint16_t> hid;
  } cases[] = {
      {0x38, 0x1, 0xE038, 230},         // Right Alt
      {0x38, 0x0, 0x38, 226},           // Left Alt
      {0x45, 0x0, 0x45, 72},            // Pause
      {0x45, 0x1, 0xE045, 83},          // Num Lock
      {0x46, 0x0, 0x46, 71},            // Scroll Lock
      {0x52, 0x1, 0xE052, 73},          // Insert
      {0x52, 0x0, 0x52, 98},            // Keypad 0
      {0x1C, 0x1, 0xE01C, 88},          // Keypad Enter
      {0x1C, 0x10, 0x1C, 40},           // other flag bits do not matter
      {0x59, 0x0, 0x59, std::nullopt},  // no row: neither reported nor swallowed
      {0x2A, 0x1, 0xE02A, std::nullopt},
      {0x10038, 0x0, 0x0038, 226},  // taken as 16 bits
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hook_key_number(c.scan, c.flags), c.number) << std::hex << c.scan;
    EXPECT_EQ(hook_key_hid(c.scan, c.flags), c.hid) << std::hex << c.scan;
  }
  EXPECT_TRUE(key_message_pressed(0x100));
  EXPECT_TRUE(key_message_pressed(0x104));
  EXPECT_FALSE(key_message_pressed(0x101));
  EXPECT_FALSE(key_message_pressed(0x105));
}

TEST(WindowsHookMapping, KeySwallowing) {
  // The lock key is swallowed in both states; other keys only while captured.
  EXPECT_TRUE(swallow_key(false, 71, 71));
  EXPECT_TRUE(swallow_key(true, 71, 71));
  EXPECT_FALSE(swallow_key(false, 71, 4));
  EXPECT_TRUE(swallow_key(true, 71, 4));
  EXPECT_FALSE(swallow_key(false, std::nullopt, 71));
}

TEST(WindowsHookMapping, ReparkWarningAtMostOncePerInterval) {
  using namespace std::chrono;
  WarnInterval w(REPARK_WARN_INTERVAL);
  const auto t0 = steady_clock::time_point{} + hours(1);
  EXPECT_TRUE(w.allow(t0));                // first one always
  EXPECT_FALSE(w.allow(t0 + seconds(4)));  // less than 5 s later
  EXPECT_FALSE(w.allow(t0 + milliseconds(4999)));
  EXPECT_TRUE(w.allow(t0 + seconds(5)));   // 5 whole seconds
  EXPECT_FALSE(w.allow(t0 + seconds(9)));  // counted from the last logged one
  EXPECT_TRUE(w.allow(t0 + seconds(10)));
}

// ---- injection records -------------------------------------------------------------

TEST(WindowsInjection, AbsoluteNormalisation) {
  const struct {
    std::int32_t v, origin, extent, expected;
  } cases[] = {
      {0, 0, 1920, 0},                           // left edge
      {1919, 0, 1920, 65535},                    // last column
      {0, -100, 201, 32767},                     // 100 * 65535 / 200, truncated
      {0, 0, 1, 0},                              // width 1 divides by 1
      {5, 0, 1, 327675},                         // outside: not clamped
      {5, 0, 0, 327675},                         // a reported width of 0 also divides by 1
      {-1, 0, 1920, -34},                        // left of the desktop: below 0, truncated toward zero
      {3839, 0, 1920, 131104},                   // right of it: above 65535
      {2147483647, -2147483647 - 1, 2, -65535},  // (2^32 - 1) * 65535 keeps its low 32 bits
  };
  for (const auto& c : cases) {
    EXPECT_EQ(normalize_absolute(c.v, c.origin, c.extent), c.expected) << c.v << " " << c.origin << " " << c.extent;
  }
  const VirtualDesktop desk{-1920, -200, 3840, 1280};
  EXPECT_EQ(absolute_move_record(-1920, -200, desk), (MouseRecord{0, 0, 0, 0xC001}));
  EXPECT_EQ(absolute_move_record(1919, 1079, desk), (MouseRecord{65535, 65535, 0, 0xC001}));
}

TEST(WindowsInjection, ButtonRecords) {
  const struct {
    PointerButton b;
    bool pressed;
    MouseRecord rec;
  } cases[] = {
      {PointerButton::Left, true, {0, 0, 0, 0x0002}},   {PointerButton::Left, false, {0, 0, 0, 0x0004}},
      {PointerButton::Right, true, {0, 0, 0, 0x0008}},  {PointerButton::Right, false, {0, 0, 0, 0x0010}},
      {PointerButton::Middle, true, {0, 0, 0, 0x0020}}, {PointerButton::Middle, false, {0, 0, 0, 0x0040}},
      {PointerButton::X1, true, {0, 0, 1, 0x0080}},     {PointerButton::X1, false, {0, 0, 1, 0x0100}},
      {PointerButton::X2, true, {0, 0, 2, 0x0080}},     {PointerButton::X2, false, {0, 0, 2, 0x0100}},
  };
  for (const auto& c : cases) EXPECT_EQ(button_record(c.b, c.pressed), c.rec);
}

TEST(WindowsInjection, WheelRecordsVerticalFirst) {
  EXPECT_EQ(wheel_records(120, -240), (std::vector<MouseRecord>{{0, 0, -240, 0x0800}, {0, 0, 120, 0x1000}}));
  EXPECT_EQ(wheel_records(0, 120), (std::vector<MouseRecord>{{0, 0, 120, 0x0800}}));
  EXPECT_EQ(wheel_records(-120, 0), (std::vector<MouseRecord>{{0, 0, -120, 0x1000}}));
  EXPECT_TRUE(wheel_records(0, 0).empty());
}

TEST(WindowsInjection, KeyRecords) {
  const struct {
    std::uint16_t hid;
    bool pressed;
    KeyRecord rec;
  } cases[] = {
      {71, true, {0x46, 0x8}},                               // Scroll Lock: no extended flag
      {73, true, {0x52, 0x9}},                               // Insert: extended
      {72, true, {0x45, 0x8}},                               // Pause
      {83, true, {0x45, 0x9}},                               // Num Lock: extended
      {83, false, {0x45, 0xB}},                              // release adds KEYUP
      {0x04, false, {0x1E, 0xA}}, {230, true, {0x38, 0x9}},  // Right Alt
  };
  for (const auto& c : cases) {
    auto r = key_record(c.hid, c.pressed);
    ASSERT_TRUE(r.has_value()) << c.hid;
    EXPECT_EQ(*r, c.rec) << c.hid;
  }
  const struct {
    std::uint16_t hid;
    const char* text;
  } unmapped[] = {{0x32, "unmapped key 0x32"},
                  {0, "unmapped key 0x0"},
                  {0xFFFF, "unmapped key 0xffff"},
                  {0xE8, "unmapped key 0xe8"}};
  for (const auto& u : unmapped) {
    auto r = key_record(u.hid, true);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), PlatformError::failed(u.text));
  }
}

// ---- desktops ----------------------------------------------------------------------

TEST(WindowsDesktop, ChangeDetection) {
  using S = std::optional<std::string>;
  EXPECT_TRUE(desktop_changed(S{}, S{"Default"}));  // never switched
  EXPECT_FALSE(desktop_changed(S{"Default"}, S{"Default"}));
  EXPECT_TRUE(desktop_changed(S{"Default"}, S{"Winlogon"}));
  EXPECT_TRUE(desktop_changed(S{"Default"}, S{"default"}));  // case-sensitive
  EXPECT_FALSE(desktop_changed(S{}, S{}));                   // input desktop unreadable
  EXPECT_FALSE(desktop_changed(S{"Default"}, S{}));
}

TEST(WindowsDesktop, FailureWarnedOncePerName) {
  const struct {
    std::vector<std::string> steps;  // a name fails; "+name" succeeds
    int warnings;
  } cases[] = {
      {{"A", "A"}, 1},
      {{"A", "B", "A"}, 3},
      {{"A", "+B", "A"}, 2},
  };
  for (const auto& c : cases) {
    FailedDesktopMemo memo;
    int warnings = 0;
    for (const auto& s : c.steps) {
      if (s.starts_with('+')) {
        memo.clear();
      } else if (memo.should_warn(s)) {
        ++warnings;
      }
    }
    EXPECT_EQ(warnings, c.warnings);
  }
}

// ---- texts -------------------------------------------------------------------------

TEST(WindowsTexts, Utf16Names) {
  // A desktop name of 256 units without NUL is taken whole.
  std::array<char16_t, 256> full;
  full.fill(u'w');
  EXPECT_EQ(utf16_name_to_utf8(full), std::string(256, 'w'));

  // A device name of exactly 32 units without NUL.
  const std::u16string dev32 = u"\\\\.\\DISPLAY1234567890abcdefghijk";
  ASSERT_EQ(dev32.size(), 32u);
  EXPECT_EQ(utf16_name_to_utf8(dev32), "\\\\.\\DISPLAY1234567890abcdefghijk");

  const struct {
    std::u16string units;
    std::string utf8;
  } cases[] = {
      {std::u16string(u"\\\\.\\DISPLAY1\0garbage", 20), "\\\\.\\DISPLAY1"},  // up to the first NUL
      {std::u16string(u"\0abc", 4), ""},
      {u"Sch\u00f6n", "Sch\xc3\xb6n"},
      {u"\u20ac", "\xe2\x82\xac"},
      {u"a\U0001F600b",
       "a\xf0\x9f\x98\x80"
       "b"},
      {std::u16string{u'a', char16_t(0xD800), u'b'},
       "a\xef\xbf\xbd"
       "b"},                                                                             // lone high surrogate
      {std::u16string{char16_t(0xDC00)}, "\xef\xbf\xbd"},                                // lone low surrogate
      {std::u16string{char16_t(0xD83D)}, "\xef\xbf\xbd"},                                // high at the end
      {std::u16string{char16_t(0xDE00), char16_t(0xD83D)}, "\xef\xbf\xbd\xef\xbf\xbd"},  // reversed pair
  };
  for (const auto& c : cases) EXPECT_EQ(utf16_name_to_utf8(c.units), c.utf8);
}

TEST(WindowsTexts, WideNul) {
  const struct {
    std::string utf8;
    std::u16string wide;
  } cases[] = {
      {"winsta0\\default", std::u16string(u"winsta0\\default\0", 16)},
      {"", std::u16string(1, u'\0')},
      {"C:\\Programme\\Corvane\\corvane.exe --x \xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80",
       std::u16string(u"C:\\Programme\\Corvane\\corvane.exe --x \u00e4\u20ac\U0001F600") + u'\0'},
      {std::string("a\0b", 3), std::u16string(u"a\0b\0", 4)},  // inner NULs are not checked
      {"\xff"
       "a",
       std::u16string(u"\ufffda\0", 3)},                             // invalid bytes
      {"\xc3", std::u16string(u"\ufffd\0", 2)},                      // truncated sequence
      {"\xed\xa0\x80", std::u16string(u"\ufffd\ufffd\ufffd\0", 4)},  // encoded surrogate
  };
  for (const auto& c : cases) EXPECT_EQ(to_wide_nul(c.utf8), c.wide) << c.utf8;
}

TEST(WindowsTexts, SessionAndErrorTexts) {
  EXPECT_EQ(describe_session_text(1, 1, false), "session 1, console session 1, local session");
  EXPECT_EQ(describe_session_text(std::nullopt, 1, false), "session ?, console session 1, local session");
  EXPECT_EQ(describe_session_text(2, NO_CONSOLE_SESSION, true),
            "session 2, console session none, Remote Desktop session");
  EXPECT_EQ(describe_session_text(0, 0, false), "session 0, console session 0, local session");

  EXPECT_EQ(failed_call_text("OpenProcessToken", 5), "OpenProcessToken failed: 5");
  EXPECT_EQ(failed_call_text("SetTokenInformation(TokenSessionId)", 1314),
            "SetTokenInformation(TokenSessionId) failed: 1314");
  EXPECT_EQ(failed_call_text("CreateProcessAsUserW", 4294967295u), "CreateProcessAsUserW failed: 4294967295");
  EXPECT_EQ(send_input_text(0, 1), "SendInput sent 0/1");
  EXPECT_EQ(send_input_text(1, 2), "SendInput sent 1/2");
}

}  // namespace
}  // namespace corvane::win
