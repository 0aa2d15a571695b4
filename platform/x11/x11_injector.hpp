// Replaying input on X11 through XTest. X keycodes are evdev codes + 8.
#pragma once

#include <mutex>
#include <string>

#include "corvane/core/owner_check.hpp"
#include "corvane/platform/injector.hpp"
#include "src/held_input.hpp"
#include "x11/x11_display.hpp"

namespace corvane {

class X11Injector final : public InputInjector {
 public:
  // `display_name` empty: $DISPLAY. The connection is opened at the first
  // operation (and again after it broke); no display is PlatformError::Unsupported.
  // As it opens, whatever the display's XTest devices still hold is released: what
  // an injector that ended without releasing left held (the X server keeps it).
  explicit X11Injector(std::string display_name = {});

  PlatformResult<void> move_absolute(std::int32_t x, std::int32_t y) override;
  PlatformResult<void> button(PointerButton button, bool pressed) override;
  // 120 units per notch; amounts below a notch are kept until they add up.
  PlatformResult<void> wheel(std::int32_t dx, std::int32_t dy) override;
  PlatformResult<void> key(std::uint16_t code, bool pressed) override;
  PlatformResult<void> release_all() override;

 private:
  PlatformResult<Display*> connection();
  PlatformResult<void> sent(Display* d, int status);
  PlatformResult<void> clicks(Display* d, unsigned up_button, unsigned down_button, std::int32_t amount,
                              std::int32_t& residual);

  // Used by one thread at a time (checked in debug builds).
  OneAtATime use_;
  std::string display_name_;
  x11::DisplayPtr dpy_;
  HeldInput held_;
  std::int32_t residual_x_ = 0, residual_y_ = 0;
};

}  // namespace corvane
