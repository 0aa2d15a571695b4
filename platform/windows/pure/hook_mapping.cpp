// Turning low-level hook calls into InputEvents.
#include <cstdlib>

#include "corvane/platform/key_table.hpp"
#include "windows/pure/hook_mapping.hpp"

namespace corvane::win {

namespace {
// Differences wrap like the system's 32-bit arithmetic instead of overflowing.
std::int32_t wrapping_sub(std::int32_t a, std::int32_t b) {
  // Unsigned subtraction wraps by definition: 2147483647 - (-1) gives -2147483648 here, where
  // signed arithmetic would be undefined.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
}  // namespace

std::int16_t mouse_data_high_word(std::uint32_t mouse_data) {
  // The 16-bit step restores the sign: 0xFF880000 becomes 0xFF88, which is -120.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(mouse_data >> 16));
}

std::optional<InputEvent> mouse_message_event(std::uint32_t message, std::uint32_t mouse_data) {
  const std::int32_t high = mouse_data_high_word(mouse_data);
  switch (message) {
    case 0x201:
      return input::Button{PointerButton::Left, true};
    case 0x202:
      return input::Button{PointerButton::Left, false};
    case 0x204:
      return input::Button{PointerButton::Right, true};
    case 0x205:
      return input::Button{PointerButton::Right, false};
    case 0x207:
      return input::Button{PointerButton::Middle, true};
    case 0x208:
      return input::Button{PointerButton::Middle, false};
    case 0x20B:
    case 0x20C:
      // Both messages carry the button number in the high word; any value other than 1 is reported
      // as X2.
      return input::Button{high == 1 ? PointerButton::X1 : PointerButton::X2, message == 0x20B};
    case 0x20A:
      return input::Wheel{0, high};
    case 0x20E:
      return input::Wheel{high, 0};
    default:
      return std::nullopt;  // moves, double-clicks, anything else
  }
}

bool beyond_park_tolerance(Point real, Point park) {
  const auto off = [](std::int32_t a, std::int32_t b) {
    // The difference is taken in 64 bits so that far-apart coordinates cannot overflow. Each axis
    // is tested separately, and a distance equal to the tolerance is still within it.
    return std::llabs(static_cast<long long>(a) - static_cast<long long>(b)) > PARK_TOLERANCE;
  };
  return off(real.x, park.x) || off(real.y, park.y);
}

CapturedMove captured_move(Point pt, Point park, std::optional<Point> real_cursor) {
  CapturedMove out;
  if (real_cursor) {
    out.repark_needed = beyond_park_tolerance(*real_cursor, park);
    // The delta is measured from where the cursor really is, so drift from the park point is not
    // counted as movement. With the cursor at (503, 500) and pt (510, 498), the event is (7, -2)
    // wherever the park point lies.
    out.event = {wrapping_sub(pt.x, real_cursor->x), wrapping_sub(pt.y, real_cursor->y)};
  } else {
    out.event = {wrapping_sub(pt.x, park.x), wrapping_sub(pt.y, park.y)};
  }
  return out;
}

// Sorts out moves that still belong to the position before parking. A point nearer to parked_from
// than to park is such a move: from (0, 0) with park (500, 500), pt (10, 5) returns (10, 5) and
// becomes the new parked_from. The first point at least as near to park, ties included, clears
// parked_from, and later calls return nothing until the caller sets it again.
std::optional<input::MoveRelative> pre_park_move(Point pt, Point park, std::optional<Point>& parked_from) {
  if (!parked_from) return std::nullopt;
  const auto distance = [](Point a, Point b) {
    const std::int64_t dx = std::int64_t{a.x} - b.x, dy = std::int64_t{a.y} - b.y;
    return dx * dx + dy * dy;
  };
  if (distance(pt, *parked_from) >= distance(pt, park)) {
    parked_from.reset();
    return std::nullopt;
  }
  const input::MoveRelative move{wrapping_sub(pt.x, parked_from->x), wrapping_sub(pt.y, parked_from->y)};
  parked_from = pt;
  return move;
}

input::MoveAbsolute uncaptured_move(Point pt, Point last) {
  return {pt.x, pt.y, wrapping_sub(pt.x, last.x), wrapping_sub(pt.y, last.y)};
}

bool key_message_pressed(std::uint32_t message) { return message == MSG_KEYDOWN || message == MSG_SYSKEYDOWN; }

std::uint16_t hook_key_number(std::uint32_t scan_code, std::uint32_t flags) {
  // Extended keys get the 0xE000 prefix, so scan code 0x1D becomes 0xE01D and stays distinct from
  // the plain key.
  const std::uint32_t number = (flags & HOOK_FLAG_EXTENDED) ? (scan_code | 0xE000) : scan_code;
  return static_cast<std::uint16_t>(number);
}

std::optional<std::uint16_t> hook_key_hid(std::uint32_t scan_code, std::uint32_t flags) {
  const auto row = key_by_scancode(hook_key_number(scan_code, flags));
  if (!row) return std::nullopt;
  return row->hid;
}

bool swallow_key(bool captured, std::optional<std::uint16_t> lock_key, std::uint16_t hid) {
  // While captured every key is swallowed; otherwise only the lock key is, if one is set.
  return captured || (lock_key && *lock_key == hid);
}

bool WarnInterval::allow(std::chrono::steady_clock::time_point now) {
  // A refused call leaves last_ alone, so a steady stream of failures still gets through once per
  // interval. With an interval of 10 s, calls at 0, 6 and 12 s are allowed at 0 and 12.
  if (last_ && now - *last_ < interval_) return false;
  last_ = now;
  return true;
}

}  // namespace corvane::win
