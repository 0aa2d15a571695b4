// The SendInput records of each injected event.
// Plain functions without <windows.h>, built and tested on every platform.
#pragma once

#include <cstdint>
#include <vector>

#include "corvane/platform/error.hpp"
#include "corvane/proto/types.hpp"

namespace corvane::win {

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

}  // namespace corvane::win
