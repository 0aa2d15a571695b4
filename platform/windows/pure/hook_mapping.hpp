// What the low-level hooks make of a message: events, parking, swallowing.
// Plain functions without <windows.h>, built and tested on every platform.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "corvane/core/point.hpp"
#include "corvane/platform/input_event.hpp"

namespace corvane::win {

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

// A move while captured that the system made before the cursor was parked: its
// position is still from then. `parked_from` is where the pointer was last seen before
// the park, kept until the first move made after the park shows. A move nearer that
// point than the park is measured from it (which then moves on to `pt`); the first
// one nearer the park (or as near) ends it and gives nothing: the caller measures it
// with captured_move.
std::optional<input::MoveRelative> pre_park_move(Point pt, Point park, std::optional<Point>& parked_from);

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

}  // namespace corvane::win
