// Replaying input on this computer.
#pragma once

#include <cstdint>
#include <memory>

#include "corvane/platform/error.hpp"
#include "corvane/proto/types.hpp"

namespace corvane {

class InputInjector {
 public:
  virtual ~InputInjector() = default;
  // Absolute position in this computer's virtual-desktop pixels.
  virtual PlatformResult<void> move_absolute(std::int32_t x, std::int32_t y) = 0;
  virtual PlatformResult<void> button(PointerButton button, bool pressed) = 0;
  // Wheel units of 120 per notch; dy vertical, dx horizontal.
  virtual PlatformResult<void> wheel(std::int32_t dx, std::int32_t dy) = 0;
  // A key as its USB HID usage.
  virtual PlatformResult<void> key(std::uint16_t code, bool pressed) = 0;
  // Releases every key and button still held through injection; afterwards nothing is held.
  virtual PlatformResult<void> release_all() = 0;
};

// The injector of this platform (SendInput on Windows, XTest on Linux).
std::unique_ptr<InputInjector> make_input_injector();

}  // namespace corvane
