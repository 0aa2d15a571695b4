// Test-side X11 tools: a connection that plays the hardware through XTest, a
// focused window that records what reaches programs, and event collection
// from a capture channel with time-outs.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "corvane/core/channel.hpp"
#include "corvane/platform/input_event.hpp"

namespace corvane::testing {

class XConnection {
 public:
  explicit XConnection(const std::string& name) : d_(XOpenDisplay(name.c_str())) {
    if (!d_) throw std::runtime_error("cannot open " + name);
  }
  ~XConnection() { XCloseDisplay(d_); }
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;

  Display* get() const { return d_; }
  Window root() const { return DefaultRootWindow(d_); }
  int width() const { return DisplayWidth(d_, DefaultScreen(d_)); }
  int height() const { return DisplayHeight(d_, DefaultScreen(d_)); }

  struct Pointer {
    int x = 0, y = 0;
    unsigned mask = 0;
  };
  Pointer pointer() const {
    Window r, c;
    int wx, wy;
    Pointer p;
    XQueryPointer(d_, root(), &r, &c, &p.x, &p.y, &wx, &wy, &p.mask);
    return p;
  }
  bool key_down(unsigned keycode) const {
    char keys[32];
    XQueryKeymap(d_, keys);
    return (keys[keycode / 8] >> (keycode % 8)) & 1;
  }

  // The "hardware": XTest input, flushed at once.
  void motion(int x, int y) { done(XTestFakeMotionEvent(d_, DefaultScreen(d_), x, y, CurrentTime)); }
  void relative(int dx, int dy) { done(XTestFakeRelativeMotionEvent(d_, dx, dy, CurrentTime)); }
  void button(unsigned b, bool pressed) { done(XTestFakeButtonEvent(d_, b, pressed, CurrentTime)); }
  void key(unsigned keycode, bool pressed) { done(XTestFakeKeyEvent(d_, keycode, pressed, CurrentTime)); }
  void sync() { XSync(d_, False); }

 private:
  void done(int) { XSync(d_, False); }
  Display* d_;
};

// Waits up to `timeout` for `pred` to hold (another client's requests reach
// the server in their own time); its last answer.
template <typename F>
bool eventually(F pred, std::chrono::milliseconds timeout = std::chrono::seconds(2)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= deadline) return pred();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// A window covering the screen with the input focus, recording key, button
// and motion events.
class ListenerWindow {
 public:
  explicit ListenerWindow(XConnection& c) : c_(c) {
    Display* d = c.get();
    w_ = XCreateSimpleWindow(d, c.root(), 0, 0, c.width(), c.height(), 0, 0, 0);
    XSelectInput(d, w_,
                 KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                     StructureNotifyMask);
    XMapWindow(d, w_);
    XEvent ev;
    do XWindowEvent(d, w_, StructureNotifyMask, &ev);
    while (ev.type != MapNotify);
    XSetInputFocus(d, w_, RevertToParent, CurrentTime);
    XSync(d, False);
  }
  ~ListenerWindow() {
    XDestroyWindow(c_.get(), w_);
    XSync(c_.get(), False);
  }

  // Every input event that arrived so far (after a round trip).
  std::vector<XEvent> take() {
    Display* d = c_.get();
    XSync(d, False);
    std::vector<XEvent> out;
    while (XPending(d)) {
      XEvent ev;
      XNextEvent(d, &ev);
      if (ev.type == KeyPress || ev.type == KeyRelease || ev.type == ButtonPress || ev.type == ButtonRelease ||
          ev.type == MotionNotify) {
        out.push_back(ev);
      }
    }
    return out;
  }

  // Waits up to `timeout` for `n` input events.
  std::vector<XEvent> take(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(3)) {
    std::vector<XEvent> out;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (out.size() < n && std::chrono::steady_clock::now() < deadline) {
      for (auto& e : take()) out.push_back(e);
      if (out.size() < n) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return out;
  }

 private:
  XConnection& c_;
  Window w_ = 0;
};

// Up to `n` events from the capture channel, waiting at most `timeout`.
inline std::vector<InputEvent> collect(Receiver<InputEvent>& rx, std::size_t n,
                                       std::chrono::milliseconds timeout = std::chrono::seconds(3)) {
  std::vector<InputEvent> out;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (out.size() < n && std::chrono::steady_clock::now() < deadline) {
    std::optional<InputEvent> e;
    if (rx.try_recv(e) == RecvStatus::Item) {
      out.push_back(*e);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  return out;
}

// Whatever arrives within `quiet` (to show that nothing more came).
inline std::vector<InputEvent> leftovers(Receiver<InputEvent>& rx,
                                         std::chrono::milliseconds quiet = std::chrono::milliseconds(150)) {
  return collect(rx, 1000, quiet);
}

}  // namespace corvane::testing
