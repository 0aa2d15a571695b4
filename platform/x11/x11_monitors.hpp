// Listing the monitors of an X screen through XRandR.
#pragma once

#include <mutex>
#include <string>

#include "corvane/platform/monitors.hpp"
#include "x11_display.hpp"

namespace corvane {

class X11Monitors final : public MonitorSource {
 public:
  // `display_name` empty: $DISPLAY. The connection is opened at the first call
  // (and again after it broke); no display is PlatformError::Unsupported.
  explicit X11Monitors(std::string display_name = {});

  // The active RandR monitors in the server's order; with none, one monitor
  // covering the root window. Exactly one is primary, as on Windows: when the
  // server names no primary output, the monitor at the origin, else the first.
  PlatformResult<std::vector<Monitor>> list_monitors() override;

 private:
  std::string display_name_;
  std::mutex mu_;
  x11::DisplayPtr dpy_;
};

}  // namespace corvane
