// What the capture layer hands to the server.
#pragma once

#include <cstdint>
#include <variant>

#include "corvane/proto/types.hpp"

namespace corvane {

namespace input {
// While not captured: the new cursor position and its change since the last known one.
// Motion that stays well inside a screen, clear of every edge, may go unreported.
struct MoveAbsolute {
  std::int32_t x = 0, y = 0, dx = 0, dy = 0;
  bool operator==(const MoveAbsolute&) const = default;
};
// While captured: the motion measured against the point where the cursor is held.
struct MoveRelative {
  std::int32_t dx = 0, dy = 0;
  bool operator==(const MoveRelative&) const = default;
};
struct Button {
  PointerButton button = PointerButton::Left;
  bool pressed = false;
  bool operator==(const Button&) const = default;
};
// Wheel units of 120 per notch; vertical in dy, horizontal in dx.
struct Wheel {
  std::int32_t dx = 0, dy = 0;
  bool operator==(const Wheel&) const = default;
};
// A key as its USB HID usage.
struct Key {
  std::uint16_t code = 0;
  bool pressed = false;
  bool repeat = false;
  bool operator==(const Key&) const = default;
};
}  // namespace input

using InputEvent = std::variant<input::MoveAbsolute, input::MoveRelative, input::Button, input::Wheel, input::Key>;

}  // namespace corvane
