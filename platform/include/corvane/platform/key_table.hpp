// The one mapping between USB HID usages, Linux evdev codes and Windows scan codes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace corvane {

struct KeyMapping {
  std::uint16_t hid;
  std::uint16_t evdev;
  std::uint16_t scancode;  // set-1; extended keys as 0xE0xx
};

inline constexpr std::size_t KEY_TABLE_SIZE = 105;
extern const std::array<KeyMapping, KEY_TABLE_SIZE> KEY_TABLE;

// Lookups scan from the first row; nothing when the column lacks the value.
std::optional<KeyMapping> key_by_hid(std::uint16_t hid);
std::optional<KeyMapping> key_by_evdev(std::uint16_t evdev);
std::optional<KeyMapping> key_by_scancode(std::uint16_t scancode);

// The marker written into every injected event, by which capture ignores it.
inline constexpr std::uint32_t INJECTION_TAG = 0x43525641;  // "CRVA"

}  // namespace corvane
