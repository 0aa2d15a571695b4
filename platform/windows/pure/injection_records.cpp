// The SendInput records of the injector.
#include <algorithm>

#include "corvane/platform/key_table.hpp"
#include "src/held_input.hpp"
#include "windows/pure/injection_records.hpp"

namespace corvane::win {

// Turns moves, buttons, wheel amounts and keys into plain records of numbers and flags; nothing is
// sent here. An absolute move passes both axes through normalize_absolute, which maps the
// desktop's first pixel to 0 and its last to 65535: with origin 0 and extent 1920, pixel 960 gives
// 960 * 65535 / 1919 = 32784. Only key_record can fail, when the key table has no row for the
// usage.
std::int32_t normalize_absolute(std::int32_t v, std::int32_t origin, std::int32_t extent) {
  const std::int64_t span = std::max<std::int64_t>(static_cast<std::int64_t>(extent) - 1, 1);
  const std::int64_t q = (static_cast<std::int64_t>(v) - origin) * 65535 / span;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(q));  // low 32 bits
}

MouseRecord absolute_move_record(std::int32_t x, std::int32_t y, const VirtualDesktop& desk) {
  return {normalize_absolute(x, desk.left, desk.width), normalize_absolute(y, desk.top, desk.height), 0,
          MOUSE_MOVE | MOUSE_VIRTUALDESK | MOUSE_ABSOLUTE};
}

MouseRecord button_record(PointerButton button, bool pressed) {
  switch (button) {
    case PointerButton::Left:
      return {0, 0, 0, pressed ? MOUSE_LEFTDOWN : MOUSE_LEFTUP};
    case PointerButton::Right:
      return {0, 0, 0, pressed ? MOUSE_RIGHTDOWN : MOUSE_RIGHTUP};
    case PointerButton::Middle:
      return {0, 0, 0, pressed ? MOUSE_MIDDLEDOWN : MOUSE_MIDDLEUP};
    case PointerButton::X1:
      return {0, 0, 1, pressed ? MOUSE_XDOWN : MOUSE_XUP};
    case PointerButton::X2:
      return {0, 0, 2, pressed ? MOUSE_XDOWN : MOUSE_XUP};
  }
  return {0, 0, 0, pressed ? MOUSE_LEFTDOWN : MOUSE_LEFTUP};  // not reached: the enum has five values
}

std::vector<MouseRecord> wheel_records(std::int32_t dx, std::int32_t dy) {
  std::vector<MouseRecord> out;
  if (dy != 0) out.push_back({0, 0, dy, MOUSE_WHEEL});
  if (dx != 0) out.push_back({0, 0, dx, MOUSE_HWHEEL});
  return out;
}

PlatformResult<KeyRecord> key_record(std::uint16_t hid, bool pressed) {
  const auto row = key_by_hid(hid);
  if (!row) return std::unexpected(unmapped_key_error(hid));
  std::uint32_t flags = KEY_SCANCODE;
  // The mask below drops the prefix byte, so this flag has to carry it: 0xE052 becomes scan 0x52
  // with the extended flag, while a plain 0x52 goes out without it.
  if (row->scancode > 0x1FFF) flags |= KEY_EXTENDEDKEY;
  if (!pressed) flags |= KEY_KEYUP;
  return KeyRecord{static_cast<std::uint16_t>(row->scancode & 0xFF), flags};
}

}  // namespace corvane::win
