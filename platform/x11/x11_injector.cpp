#include "x11/x11_injector.hpp"

#include <X11/extensions/XTest.h>

#include "corvane/platform/key_table.hpp"

namespace corvane {

namespace {

constexpr std::int32_t WHEEL_DELTA = 120;

unsigned x_button(PointerButton b) {
  switch (b) {
    case PointerButton::Left:
      return 1;
    case PointerButton::Right:
      return 3;
    case PointerButton::Middle:
      return 2;
    case PointerButton::X1:
      return 8;
    case PointerButton::X2:
      return 9;
  }
  return 1;
}

}  // namespace

X11Injector::X11Injector(std::string display_name) : display_name_(std::move(display_name)) {}

PlatformResult<Display*> X11Injector::connection() {
  if (dpy_ && x11::connection_lost(dpy_.get())) dpy_.reset();
  if (!dpy_) {
    auto d = x11::open_display(display_name_);
    if (!d) return std::unexpected(d.error());
    int ev = 0, err = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(d->get(), &ev, &err, &major, &minor)) {
      return std::unexpected(PlatformError::unsupported("the X display '" + x11::display_label(display_name_) +
                                                        "' lacks the XTEST extension"));
    }
    // Injected events go through even while another client grabs the server.
    XTestGrabControl(d->get(), True);
    dpy_ = std::move(*d);
  }
  return dpy_.get();
}

// Flushes what was queued; a request that could not be made, or a broken
// connection, is a failure.
PlatformResult<void> X11Injector::sent(Display* d, int status) {
  XFlush(d);
  if (x11::connection_lost(d)) return std::unexpected(PlatformError::failed("X display connection lost"));
  if (!status) return std::unexpected(PlatformError::failed("XTEST request failed"));
  return {};
}

PlatformResult<void> X11Injector::move_absolute(std::int32_t x, std::int32_t y) {
  auto d = connection();
  if (!d) return std::unexpected(d.error());
  // Root coordinates span every monitor of the screen.
  return sent(*d, XTestFakeMotionEvent(*d, DefaultScreen(*d), x, y, CurrentTime));
}

PlatformResult<void> X11Injector::button(PointerButton b, bool pressed) {
  auto d = connection();
  if (!d) return std::unexpected(d.error());
  held_.track_button(b, pressed);
  return sent(*d, XTestFakeButtonEvent(*d, x_button(b), pressed ? True : False, CurrentTime));
}

PlatformResult<void> X11Injector::clicks(Display* d, unsigned up_button, unsigned down_button, std::int32_t amount,
                                         std::int32_t& residual) {
  if (amount == 0) return {};
  if ((residual > 0 && amount < 0) || (residual < 0 && amount > 0)) residual = 0;  // direction changed
  const std::int64_t total = static_cast<std::int64_t>(residual) + amount;
  std::int64_t notches = total / WHEEL_DELTA;
  residual = static_cast<std::int32_t>(total % WHEEL_DELTA);
  const unsigned b = notches > 0 ? up_button : down_button;
  int status = 1;
  for (std::int64_t i = 0; i < (notches < 0 ? -notches : notches); ++i) {
    status &= XTestFakeButtonEvent(d, b, True, CurrentTime);
    status &= XTestFakeButtonEvent(d, b, False, CurrentTime);
  }
  return sent(d, status);
}

PlatformResult<void> X11Injector::wheel(std::int32_t dx, std::int32_t dy) {
  auto d = connection();
  if (!d) return std::unexpected(d.error());
  // Buttons 4/5 scroll up/down, 6/7 left/right.
  if (auto r = clicks(*d, 4, 5, dy, residual_y_); !r) return r;
  return clicks(*d, 7, 6, dx, residual_x_);
}

PlatformResult<void> X11Injector::key(std::uint16_t code, bool pressed) {
  const auto k = key_by_hid(code);
  if (!k) return std::unexpected(unmapped_key_error(code));
  auto d = connection();
  if (!d) return std::unexpected(d.error());
  held_.track_key(code, pressed);
  return sent(*d, XTestFakeKeyEvent(*d, k->evdev + 8u, pressed ? True : False, CurrentTime));
}

PlatformResult<void> X11Injector::release_all() {
  auto taken = held_.take();
  for (auto code : taken.keys) {
    if (auto r = key(code, false); !r) return r;
  }
  for (auto b : taken.buttons) {
    if (auto r = button(b, false); !r) return r;
  }
  return {};
}

}  // namespace corvane
