#include "x11/x11_injector.hpp"

#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

#include <cstring>
#include <vector>

#include "corvane/platform/key_table.hpp"

namespace corvane {

namespace {

constexpr std::int32_t WHEEL_DELTA = 120;

// The ids of the display's XTest devices (the server marks them with the device
// property "XTEST Device"); empty without the XInput extension.
std::vector<int> xtest_devices(Display* d) {
  std::vector<int> found;
  int opcode = 0, event = 0, error = 0;
  if (!XQueryExtension(d, "XInputExtension", &opcode, &event, &error)) return found;
  int major = 2, minor = 0;
  if (XIQueryVersion(d, &major, &minor) != Success) return found;
  const Atom marker = XInternAtom(d, "XTEST Device", True);
  if (marker == None) return found;
  int count = 0;
  XIDeviceInfo* devices = XIQueryDevice(d, XIAllDevices, &count);
  for (int i = 0; i < count; ++i) {
    if (devices[i].use != XISlaveKeyboard && devices[i].use != XISlavePointer) continue;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* value = nullptr;
    if (XIGetProperty(d, devices[i].deviceid, marker, 0, 1, False, AnyPropertyType, &type, &format, &items, &after,
                      &value) == Success &&
        items == 1 && format == 8 && value[0] != 0)
      found.push_back(devices[i].deviceid);
    if (value != nullptr) XFree(value);
  }
  XIFreeDeviceInfo(devices);
  return found;
}

// Releases what the display's XTest devices hold. The X server keeps a key or
// button pressed through XTest held after the program that pressed it is gone, so
// one left by an injector that ended without releasing it (killed, or crashed)
// stays held until something releases it: a key would repeat, and a modifier
// change every key typed here.
void release_left_over(Display* d) {
  for (int id : xtest_devices(d)) {
    XDevice* device = XOpenDevice(d, static_cast<XID>(id));
    if (device == nullptr) continue;
    if (XDeviceState* state = XQueryDeviceState(d, device)) {
      auto* item = reinterpret_cast<char*>(state->data);
      for (int c = 0; c < state->num_classes; ++c) {
        const auto* cls = reinterpret_cast<XInputClass*>(item);
        if (cls->c_class == KeyClass) {
          const auto* keys = reinterpret_cast<XKeyState*>(item);
          // One bit per key code, from code 0 (none below 8 exists).
          for (int code = 8; code < 256; ++code)
            if (keys->keys[code / 8] & (1 << (code % 8))) XTestFakeKeyEvent(d, static_cast<unsigned>(code), False, 0);
        } else if (cls->c_class == ButtonClass) {
          const auto* buttons = reinterpret_cast<XButtonState*>(item);
          // One bit per button, from button 0 (which none is).
          for (int b = 1; b < 256 && b <= buttons->num_buttons; ++b)
            if (buttons->buttons[b / 8] & (1 << (b % 8))) XTestFakeButtonEvent(d, static_cast<unsigned>(b), False, 0);
        }
        item += cls->length;
      }
      XFreeDeviceState(state);
    }
    XCloseDevice(d, device);
  }
  XFlush(d);
}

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
    release_left_over(d->get());
    (void)x11::take_error(d->get());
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
  OneAtATime::Use in(use_, "the X11 injector used by two threads at once");
  auto d = connection();
  if (!d) return std::unexpected(d.error());
  // Root coordinates span every monitor of the screen.
  return sent(*d, XTestFakeMotionEvent(*d, DefaultScreen(*d), x, y, CurrentTime));
}

PlatformResult<void> X11Injector::button(PointerButton b, bool pressed) {
  OneAtATime::Use in(use_, "the X11 injector used by two threads at once");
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
  OneAtATime::Use in(use_, "the X11 injector used by two threads at once");
  auto d = connection();
  if (!d) return std::unexpected(d.error());
  // Buttons 4/5 scroll up/down, 6/7 left/right.
  if (auto r = clicks(*d, 4, 5, dy, residual_y_); !r) return r;
  return clicks(*d, 7, 6, dx, residual_x_);
}

PlatformResult<void> X11Injector::key(std::uint16_t code, bool pressed) {
  OneAtATime::Use in(use_, "the X11 injector used by two threads at once");
  const auto k = key_by_hid(code);
  if (!k) return std::unexpected(unmapped_key_error(code));
  auto d = connection();
  if (!d) return std::unexpected(d.error());
  held_.track_key(code, pressed);
  return sent(*d, XTestFakeKeyEvent(*d, k->evdev + 8u, pressed ? True : False, CurrentTime));
}

PlatformResult<void> X11Injector::release_all() {
  OneAtATime::Use in(use_, "the X11 injector used by two threads at once");
  auto taken = held_.take();
  // The connection opens here too, so that what an earlier injector left held is
  // released before the first event (an injector that holds nothing has nothing to
  // fail on, though).
  if (auto d = connection(); !d) {
    if (taken.keys.empty() && taken.buttons.empty()) return {};
    return std::unexpected(d.error());
  }
  for (auto code : taken.keys) {
    if (auto r = key(code, false); !r) return r;
  }
  for (auto b : taken.buttons) {
    if (auto r = button(b, false); !r) return r;
  }
  return {};
}

}  // namespace corvane
