// Opening X connections whose errors never end the process.
#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <string>

#include "corvane/platform/error.hpp"

namespace corvane::x11 {

struct DisplayCloser {
  void operator()(Display* d) const;
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Opens `name`, or $DISPLAY when `name` is empty. No reachable server is
// PlatformError::Unsupported naming the display.
PlatformResult<DisplayPtr> open_display(const std::string& name);

// The display name shown in messages: `name`, else $DISPLAY, else "(unset)".
std::string display_label(const std::string& name);

// Protocol errors on our connections are recorded instead of ending the
// process: the code of the last one since the previous call (0: none).
int take_error(Display* d);

// True once the connection to the server broke; the connection is unusable
// from then on and must be closed.
bool connection_lost(Display* d);

}  // namespace corvane::x11
