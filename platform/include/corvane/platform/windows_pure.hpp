// The system-independent parts of the Win32 backend: hook-message mapping,
// injection records, held-input bookkeeping and the texts of the layer. Plain
// functions without <windows.h>, so they build and are tested on every platform.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/platform/error.hpp"
#include "corvane/platform/input_event.hpp"
#include "corvane/proto/types.hpp"

namespace corvane::win {

// ---- capture: low-level hook messages ----------------------------------------

inline constexpr std::uint32_t MSG_MOUSEMOVE = 0x200;
inline constexpr std::uint32_t MSG_KEYDOWN = 0x100;
inline constexpr std::uint32_t MSG_SYSKEYDOWN = 0x104;
inline constexpr std::uint32_t HOOK_FLAG_EXTENDED = 0x1;  // LLKHF_EXTENDED

// A real cursor more than this many pixels off the park spot on either axis is parked again.
inline constexpr std::int32_t PARK_TOLERANCE = 2;
// The "hidden cursor moved" warning is logged at most once per interval.
inline constexpr std::chrono::seconds REPARK_WARN_INTERVAL{5};
// Longest sleep of the capture thread between two passes.
inline constexpr std::chrono::milliseconds HOOK_WAIT{250};

struct Point {
  std::int32_t x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

// The signed upper 16 bits of a hook's mouse-data word.
std::int16_t mouse_data_high_word(std::uint32_t mouse_data);

// The event of a mouse message other than a move: buttons and wheels. Nothing
// for moves (see the move functions), double-clicks and unknown messages.
std::optional<InputEvent> mouse_message_event(std::uint32_t message, std::uint32_t mouse_data);

// A move while captured, measured against the park spot, or against the real
// cursor when it could be read.
struct CapturedMove {
  input::MoveRelative event;
  bool repark_needed = false;  // the real cursor is beyond PARK_TOLERANCE
};
CapturedMove captured_move(Point pt, Point park, std::optional<Point> real_cursor);

// A move while not captured; the caller then records `pt` as the last known position.
input::MoveAbsolute uncaptured_move(Point pt, Point last);

// True when `real` is more than PARK_TOLERANCE off `park` on either axis.
bool beyond_park_tolerance(Point real, Point park);

// Keyboard hook: key-down messages (WM_KEYDOWN, WM_SYSKEYDOWN) press.
bool key_message_pressed(std::uint32_t message);
// The scan code, or-ed with 0xE000 when the extended flag is set, as 16 bits.
std::uint16_t hook_key_number(std::uint32_t scan_code, std::uint32_t flags);
// The HID usage of a hooked key; nothing for a key without a row in KEY_TABLE.
std::optional<std::uint16_t> hook_key_hid(std::uint32_t scan_code, std::uint32_t flags);
// Whether a reported key is kept from local programs: always while captured,
// and the lock key at all times once it is known.
bool swallow_key(bool captured, std::optional<std::uint16_t> lock_key, std::uint16_t hid);

// Allows a warning when none was logged yet or at least `interval` has passed since the last.
class WarnInterval {
 public:
  explicit WarnInterval(std::chrono::steady_clock::duration interval) : interval_(interval) {}
  // True (and remembers `now`) when a warning may be logged at `now`.
  bool allow(std::chrono::steady_clock::time_point now);

 private:
  std::chrono::steady_clock::duration interval_;
  std::optional<std::chrono::steady_clock::time_point> last_;
};

// ---- injection: SendInput records --------------------------------------------

inline constexpr std::uint32_t MOUSE_MOVE = 0x0001;
inline constexpr std::uint32_t MOUSE_LEFTDOWN = 0x0002;
inline constexpr std::uint32_t MOUSE_LEFTUP = 0x0004;
inline constexpr std::uint32_t MOUSE_RIGHTDOWN = 0x0008;
inline constexpr std::uint32_t MOUSE_RIGHTUP = 0x0010;
inline constexpr std::uint32_t MOUSE_MIDDLEDOWN = 0x0020;
inline constexpr std::uint32_t MOUSE_MIDDLEUP = 0x0040;
inline constexpr std::uint32_t MOUSE_XDOWN = 0x0080;
inline constexpr std::uint32_t MOUSE_XUP = 0x0100;
inline constexpr std::uint32_t MOUSE_WHEEL = 0x0800;
inline constexpr std::uint32_t MOUSE_HWHEEL = 0x1000;
inline constexpr std::uint32_t MOUSE_VIRTUALDESK = 0x4000;
inline constexpr std::uint32_t MOUSE_ABSOLUTE = 0x8000;
inline constexpr std::uint32_t KEY_EXTENDEDKEY = 0x1;
inline constexpr std::uint32_t KEY_KEYUP = 0x2;
inline constexpr std::uint32_t KEY_SCANCODE = 0x8;

// The virtual desktop as the system metrics report it.
struct VirtualDesktop {
  std::int32_t left = 0, top = 0, width = 0, height = 0;
};

// One mouse INPUT record (every field not named here is 0, the extra
// information is INJECTION_TAG).
struct MouseRecord {
  std::int32_t dx = 0, dy = 0;
  std::int32_t mouse_data = 0;  // signed wheel amount or XBUTTON number
  std::uint32_t flags = 0;
  bool operator==(const MouseRecord&) const = default;
};

// One keyboard INPUT record (virtual key 0).
struct KeyRecord {
  std::uint16_t scan = 0;
  std::uint32_t flags = 0;
  bool operator==(const KeyRecord&) const = default;
};

// (v - origin) * 65535 / max(extent - 1, 1) in 64-bit arithmetic, truncated,
// low 32 bits kept; no clamping.
std::int32_t normalize_absolute(std::int32_t v, std::int32_t origin, std::int32_t extent);
MouseRecord absolute_move_record(std::int32_t x, std::int32_t y, const VirtualDesktop& desk);
MouseRecord button_record(PointerButton button, bool pressed);
// Vertical first, then horizontal; none for a zero amount.
std::vector<MouseRecord> wheel_records(std::int32_t dx, std::int32_t dy);
// Fails with "unmapped key {:#x}" for a HID usage without a row.
PlatformResult<KeyRecord> key_record(std::uint16_t hid, bool pressed);

// Keys and buttons held down through injection.
class HeldInput {
 public:
  struct Taken {
    std::vector<std::uint16_t> keys;
    std::vector<PointerButton> buttons;  // in pressing order
  };
  // Removes every occurrence of `button`; appends it when pressed.
  void track_button(PointerButton button, bool pressed);
  void track_pressed_key(std::uint16_t hid, bool pressed);
  // Moves everything out; both sets are empty afterwards.
  Taken take_pressed_keys();

  const std::vector<PointerButton>& pressed_buttons() const { return pressed_buttons_; }
  const std::set<std::uint16_t>& pressed_keys() const { return pressed_keys_; }

 private:
  std::vector<PointerButton> pressed_buttons_;
  std::set<std::uint16_t> pressed_keys_;
};

// ---- desktops ------------------------------------------------------------------

// Whether the capture thread should follow the input desktop: false when the
// input desktop could not be named, true when nothing is recorded or the names differ.
bool desktop_changed(const std::optional<std::string>& recorded, const std::optional<std::string>& input);

// Keeps the "cannot switch" warning to one line per desktop name in a row.
class FailedDesktopMemo {
 public:
  // True (and remembers `name`) when a failure on `name` should be logged.
  bool should_warn(const std::string& name);
  void clear() { last_.reset(); }

 private:
  std::optional<std::string> last_;
};

// ---- texts ---------------------------------------------------------------------

inline constexpr std::uint32_t NO_CONSOLE_SESSION = 0xFFFFFFFF;

// UTF-16 units up to the first NUL (all of them when there is none) as UTF-8;
// every unpaired surrogate becomes U+FFFD.
std::string utf16_name_to_utf8(std::span<const char16_t> units);
// UTF-8 as UTF-16 followed by one NUL unit; invalid bytes become U+FFFD.
std::u16string to_wide_nul(std::string_view utf8);

// "session {}, console session {}, {}" ("?" for an unknown own session, "none"
// for no console session).
std::string describe_session_text(std::optional<std::uint32_t> own_session, std::uint32_t console_session,
                                  bool remote);
// "{} failed: {}" with the call's name and the system error code in decimal.
std::string failed_call_text(std::string_view call, std::uint32_t code);
// "unmapped key {:#x}"
std::string unmapped_key_text(std::uint16_t hid);
// "SendInput sent {}/{}"
std::string send_input_text(std::uint32_t sent, std::uint32_t offered);

}  // namespace corvane::win
