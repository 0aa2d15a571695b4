/*
 * Drives and observes an X display from tests. XConnection owns one Xlib connection and reports
 * the pointer, keys and grabs; XDriver adds fake input through XTEST; XEventRecorder covers the
 * screen with a focused window and records the input it receives. Nothing is recorded in the
 * background: pump() moves events from the connection into events_, and wait_for() and take() call
 * it.
 */
#include "corvane/testing/x11.hpp"

#include <poll.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <stdexcept>

namespace corvane {

std::string to_string(Point p) { return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")"; }

}  // namespace corvane

namespace corvane::testing {

XConnection::XConnection(const std::string& display_name) {
  display_ = XOpenDisplay(display_name.c_str());
  if (display_ == nullptr) throw std::runtime_error("cannot open X display " + display_name);
}

XConnection::~XConnection() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

unsigned long XConnection::root() const { return DefaultRootWindow(display_); }
int XConnection::width() const { return DisplayWidth(display_, DefaultScreen(display_)); }
int XConnection::height() const { return DisplayHeight(display_, DefaultScreen(display_)); }

// Sends the requests that Xlib has buffered and waits until the server has handled them. False
// keeps events that arrive meanwhile in the queue.
void XConnection::sync() { XSync(display_, False); }

Point XConnection::pointer() const {
  Window root_ret, child;
  int rx = 0, ry = 0, wx, wy;
  unsigned mask;
  XQueryPointer(display_, root(), &root_ret, &child, &rx, &ry, &wx, &wy, &mask);
  return {rx, ry};
}

// Returns the server's whole mask, which holds modifier bits beside the button bits: button 1 with
// Shift gives 256 + 1 = 257.
unsigned XConnection::buttons_held() const {
  Window root_ret, child;
  int rx, ry, wx, wy;
  unsigned mask = 0;
  XQueryPointer(display_, root(), &root_ret, &child, &rx, &ry, &wx, &wy, &mask);
  return mask;
}

bool XConnection::key_down(unsigned keycode) const {
  char keys[32];
  XQueryKeymap(display_, keys);
  // The key map has one bit for each of 256 keycodes: keycode 38 is bit 6 of byte 4. Larger
  // keycodes would read past the array.
  return (keys[keycode / 8] >> (keycode % 8)) & 1;
}

std::vector<unsigned> XConnection::keys_down() const {
  char keys[32];
  XQueryKeymap(display_, keys);
  std::vector<unsigned> out;
  for (unsigned code = 0; code < 256; ++code) {
    if (keys[code / 8] & (1 << (code % 8))) out.push_back(code);
  }
  return out;
}

// Covers locks such as Caps Lock or Num Lock, not modifiers that are merely held down.
unsigned XConnection::locked_modifiers() const {
  XkbStateRec state{};
  XkbGetState(display_, XkbUseCoreKbd, &state);
  return state.locked_mods;
}

// False if, for example, another client already has the keyboard. A successful grab lasts until
// ungrab() or until the connection closes.
bool XConnection::grab_keyboard() {
  const int r = XGrabKeyboard(display_, root(), False, GrabModeAsync, GrabModeAsync, CurrentTime);
  sync();
  return r == GrabSuccess;
}

bool XConnection::grab_pointer() {
  const int r = XGrabPointer(display_, root(), False, ButtonPressMask | ButtonReleaseMask, GrabModeAsync, GrabModeAsync,
                             None, None, CurrentTime);
  sync();
  return r == GrabSuccess;
}

void XConnection::ungrab() {
  XUngrabKeyboard(display_, CurrentTime);
  XUngrabPointer(display_, CurrentTime);
  sync();
}

XDriver::XDriver(const std::string& display_name) : XConnection(display_name) {
  int ev, err, major, minor;
  // The base class is complete by now, so throwing here still closes the display.
  if (!XTestQueryExtension(display(), &ev, &err, &major, &minor)) {
    throw std::runtime_error("display " + display_name + " has no XTEST extension");
  }
}

void XDriver::move_to(int x, int y) {
  synced(XTestFakeMotionEvent(display(), DefaultScreen(display()), x, y, CurrentTime));
}

void XDriver::move_by(int dx, int dy) { synced(XTestFakeRelativeMotionEvent(display(), dx, dy, CurrentTime)); }

void XDriver::button(unsigned b, bool pressed) {
  synced(XTestFakeButtonEvent(display(), b, pressed ? True : False, CurrentTime));
}

void XDriver::click(unsigned b) {
  button(b, true);
  button(b, false);
}

void XDriver::key(unsigned keycode, bool pressed) {
  synced(XTestFakeKeyEvent(display(), keycode, pressed ? True : False, CurrentTime));
}

void XDriver::tap(unsigned keycode) {
  key(keycode, true);
  key(keycode, false);
}

// A ratio of 1/1 with threshold 0 takes the speed-up out of pointer motion.
void XDriver::no_acceleration() {
  XChangePointerControl(display(), True, True, 1, 1, 0);
  sync();
}

std::string to_string(const XEventRecord& e) {
  static const char* names[] = {"KeyPress", "KeyRelease", "ButtonPress", "ButtonRelease", "Motion"};
  // The kind is used as an index, so the names must stay in the order of its enumerators.
  return std::string(names[e.kind]) + " " + std::to_string(e.code) + " at " + to_string(e.root);
}

XEventRecorder::XEventRecorder(const std::string& display_name) : XConnection(display_name) {
  Display* d = display();
  int screen = DefaultScreen(d);
  XSetWindowAttributes attrs{};
  // Keeps the window manager from placing or framing the window, so it covers the screen exactly.
  attrs.override_redirect = True;
  attrs.event_mask =
      KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | StructureNotifyMask;
  window_ = XCreateWindow(d, RootWindow(d, screen), 0, 0, static_cast<unsigned>(DisplayWidth(d, screen)),
                          static_cast<unsigned>(DisplayHeight(d, screen)), 0, CopyFromParent, InputOutput,
                          CopyFromParent, CWOverrideRedirect | CWEventMask, &attrs);
  XMapRaised(d, window_);
  sync();
  // Wait for the map (reading the connection as its events come), then take the
  // keyboard focus.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  XEvent ev;
  // Takes just the MapNotify out of the queue; input events that arrive meanwhile stay there for
  // pump().
  while (!XCheckTypedWindowEvent(d, window_, MapNotify, &ev)) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) throw std::runtime_error("recording window not mapped");
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(left.count()));
  }
  // Focusing a window that is not yet viewable is a BadMatch error, hence the wait above.
  XSetInputFocus(d, window_, RevertToPointerRoot, CurrentTime);
  sync();
}

XEventRecorder::~XEventRecorder() {
  XDestroyWindow(display(), window_);
  sync();
}

void XEventRecorder::pump(std::chrono::milliseconds for_at_most) {
  Display* d = display();
  // Events may already sit in Xlib's queue, where poll() on the socket cannot see them, so it
  // sleeps only when that queue is empty. With a zero wait, just what is there gets drained.
  if (XPending(d) == 0 && for_at_most.count() > 0) {
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(for_at_most.count()));
  }
  while (XPending(d) > 0) {
    XEvent ev;
    XNextEvent(d, &ev);
    // The moment of reading, not the server's timestamp: events drained together get nearly the
    // same time.
    auto now = std::chrono::steady_clock::now();
    switch (ev.type) {
      case KeyPress:
      case KeyRelease:
        events_.push_back({ev.type == KeyPress ? XEventRecord::KeyDown : XEventRecord::KeyUp,
                           ev.xkey.keycode,
                           {ev.xkey.x_root, ev.xkey.y_root},
                           now});
        break;
      case ButtonPress:
      case ButtonRelease:
        events_.push_back({ev.type == ButtonPress ? XEventRecord::ButtonDown : XEventRecord::ButtonUp,
                           ev.xbutton.button,
                           {ev.xbutton.x_root, ev.xbutton.y_root},
                           now});
        break;
      case MotionNotify:
        events_.push_back({XEventRecord::Motion, 0, {ev.xmotion.x_root, ev.xmotion.y_root}, now});
        break;
      // Drops the structure events that the window also selects.
      default:
        break;
    }
  }
}

std::optional<XEventRecord> XEventRecorder::wait_for(const std::function<bool(const XEventRecord&)>& pred,
                                                     std::chrono::milliseconds timeout, std::size_t from) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // Carries on across rounds, so each event is tested once. Matches stay in events_, and a later
  // take() returns them too.
  std::size_t checked = from;
  while (true) {
    for (; checked < events_.size(); ++checked) {
      if (pred(events_[checked])) return events_[checked];
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Checked after the scan, so a zero timeout still finds an event recorded earlier.
    if (left.count() <= 0) return std::nullopt;
    pump(std::min(left, std::chrono::milliseconds(50)));
  }
}

std::string XEventRecorder::dump() const {
  std::string out;
  for (const auto& e : events_) out += "  " + to_string(e) + "\n";
  return out.empty() ? "  (no events)\n" : out;
}

std::vector<XEventRecord> XEventRecorder::take() {
  // The round trip brings in the events that the server has already sent, so pump() finds them.
  sync();
  pump();
  std::vector<XEventRecord> out;
  out.swap(events_);
  return out;
}

// Waits for n events but may return fewer after a timeout, or more, since the final take() hands
// over everything recorded by then.
std::vector<XEventRecord> XEventRecorder::take(std::size_t n, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  sync();
  pump();
  while (events_.size() < n) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pump(std::min(left, std::chrono::milliseconds(5)));
  }
  return take();
}

}  // namespace corvane::testing
