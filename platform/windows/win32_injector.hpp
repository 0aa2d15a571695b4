// Replaying input with SendInput; every record carries INJECTION_TAG.
#pragma once

#include "corvane/core/owner_check.hpp"
#include "corvane/platform/injector.hpp"
#include "src/held_input.hpp"

namespace corvane {

class WindowsInjector final : public InputInjector {
 public:
  PlatformResult<void> move_absolute(std::int32_t x, std::int32_t y) override;
  PlatformResult<void> button(PointerButton button, bool pressed) override;
  PlatformResult<void> wheel(std::int32_t dx, std::int32_t dy) override;
  PlatformResult<void> key(std::uint16_t code, bool pressed) override;
  PlatformResult<void> release_all() override;

  // Keys and buttons currently held through injection.
  const HeldInput& held() const { return held_; }

 private:
  // Used by one thread at a time (checked in debug builds).
  OneAtATime use_;
  HeldInput held_;
};

}  // namespace corvane
