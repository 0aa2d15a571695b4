// The backends of this platform.
#include "x11/x11_capture.hpp"
#include "x11/x11_injector.hpp"
#include "x11/x11_monitors.hpp"

namespace corvane {

std::unique_ptr<InputCapture> make_input_capture(std::uint16_t lock_key) {
  return std::make_unique<X11Capture>(lock_key);
}
// The injector and the monitor source get no display name, so both use $DISPLAY, and neither
// connects before its first operation.
std::unique_ptr<InputInjector> make_input_injector() { return std::make_unique<X11Injector>(); }
std::unique_ptr<MonitorSource> make_monitor_source() { return std::make_unique<X11Monitors>(); }

}  // namespace corvane
