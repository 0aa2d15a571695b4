/*
 * Keeps one X connection, opened by the first listing and reused by later ones, and reads the
 * active monitors from it through RandR. When that gives none, the root window's size stands in as
 * a single monitor. A mutex covers the whole listing, since calls share the connection.
 */
#include "x11/x11_monitors.hpp"

#include <X11/extensions/Xrandr.h>

#include <algorithm>

namespace corvane {
namespace {

// When no monitor is primary, marks the one at the origin, else the first.
void mark_primary(std::vector<Monitor>& monitors) {
  // An empty list stays empty; front() below needs an element.
  if (monitors.empty()) return;
  for (const Monitor& m : monitors)
    if (m.primary) return;
  auto at_origin = std::find_if(monitors.begin(), monitors.end(),
                                [](const Monitor& m) { return m.bounds.x == 0 && m.bounds.y == 0; });
  (at_origin != monitors.end() ? *at_origin : monitors.front()).primary = true;
}

}  // namespace

X11Monitors::X11Monitors(std::string display_name) : display_name_(std::move(display_name)) {}

PlatformResult<std::vector<Monitor>> X11Monitors::list_monitors() {
  std::lock_guard lk(mu_);
  if (dpy_ && x11::connection_lost(dpy_.get())) dpy_.reset();
  if (!dpy_) {
    auto d = x11::open_display(display_name_);
    if (!d) return std::unexpected(d.error());
    dpy_ = std::move(*d);
  }
  Display* d = dpy_.get();
  const Window root = DefaultRootWindow(d);

  std::vector<Monitor> out;
  int event = 0, error = 0;
  if (XRRQueryExtension(d, &event, &error)) {
    int n = 0;
    if (XRRMonitorInfo* mons = XRRGetMonitors(d, root, True, &n)) {
      for (int i = 0; i < n; ++i) {
        const XRRMonitorInfo& m = mons[i];
        if (m.width <= 0 || m.height <= 0) continue;
        Monitor mon;
        if (char* name = m.name != None ? XGetAtomName(d, m.name) : nullptr) {
          mon.name = name;
          XFree(name);
        }
        mon.bounds = {m.x, m.y, m.width, m.height};
        mon.primary = m.primary != 0;
        out.push_back(std::move(mon));
      }
      XRRFreeMonitors(mons);
    }
  }
  // Xlib calls return even after the connection broke, so an empty list could mean a dead server;
  // this test keeps it from passing as no monitors.
  if (x11::connection_lost(d)) return std::unexpected(PlatformError::failed("X display connection lost"));
  // A protocol error noted during the queries is dropped; the root window covers an empty result.
  x11::take_error(d);
  if (out.empty()) {
    XWindowAttributes a{};
    if (XGetWindowAttributes(d, root, &a) && a.width > 0 && a.height > 0) {
      out.push_back(Monitor{"screen", {0, 0, a.width, a.height}, true});
    }
  }
  mark_primary(out);
  return out;
}

}  // namespace corvane
