// XTest as the "hardware" of a display and Xlib observers of what reaches the
// programs on it.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "corvane/core/point.hpp"

typedef struct _XDisplay Display;

namespace corvane {

// "(x,y)".
std::string to_string(Point p);

}  // namespace corvane

namespace corvane::testing {

using corvane::Point;
using corvane::to_string;

// X keycodes are Linux evdev codes + 8.
constexpr unsigned x_keycode(unsigned evdev) { return evdev + 8; }

// Linux evdev codes used by the tests.
namespace evdev {
constexpr unsigned A = 30;
constexpr unsigned H = 35;
constexpr unsigned I = 23;
constexpr unsigned LeftCtrl = 29;
constexpr unsigned LeftAlt = 56;
constexpr unsigned ScrollLock = 70;
}  // namespace evdev

// X pointer buttons.
namespace xbutton {
constexpr unsigned Left = 1, Middle = 2, Right = 3, WheelUp = 4, WheelDown = 5;
}

// One client connection to a display and queries of its pointer and keyboard.
class XConnection {
 public:
  explicit XConnection(const std::string& display_name);  // throws std::runtime_error
  ~XConnection();
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;

  Display* display() const { return display_; }
  unsigned long root() const;
  int width() const;
  int height() const;
  void sync();

  Point pointer() const;          // XQueryPointer on the root window
  unsigned buttons_held() const;  // its button mask (Button1Mask, ...)
  bool key_down(unsigned keycode) const;
  std::vector<unsigned> keys_down() const;  // X keycodes held, from XQueryKeymap
  // The locked modifiers as the server keeps them (Caps Lock, Num Lock), from XKB.
  unsigned locked_modifiers() const;

  // Takes an active grab of the keyboard, or of the pointer, for this connection
  // (as an open menu or a drag does); true when taken. It lasts until ungrab() or
  // until the connection closes.
  bool grab_keyboard();
  bool grab_pointer();
  void ungrab();

 private:
  Display* display_ = nullptr;
};

// Fakes input on a display with XTest; every call is synced with the server.
class XDriver : public XConnection {
 public:
  explicit XDriver(const std::string& display_name);  // throws when XTest is missing

  void move_to(int x, int y);    // absolute motion
  void move_by(int dx, int dy);  // relative motion
  void button(unsigned button, bool pressed);
  void click(unsigned button);
  void key(unsigned keycode, bool pressed);  // an X keycode
  void tap(unsigned keycode);
  // Turns pointer acceleration off, so relative motion moves by exactly the amount sent.
  void no_acceleration();

 private:
  void synced(int) { sync(); }
};

// What a recording window saw.
struct XEventRecord {
  enum Kind { KeyDown, KeyUp, ButtonDown, ButtonUp, Motion } kind;
  unsigned code = 0;  // keycode or button
  Point root;         // pointer position on the root window
  std::chrono::steady_clock::time_point at;
};
std::string to_string(const XEventRecord& e);

// A mapped override-redirect window covering the whole screen, with the input focus,
// recording keys, buttons and pointer motion that reach it.
class XEventRecorder : public XConnection {
 public:
  explicit XEventRecorder(const std::string& display_name);
  ~XEventRecorder();

  // Reads what has arrived so far (waits at most `for_at_most` for the first new event).
  void pump(std::chrono::milliseconds for_at_most = std::chrono::milliseconds(0));
  // Pumps until one recorded event (from index `from`) satisfies `pred`; bounded by `timeout`.
  std::optional<XEventRecord> wait_for(const std::function<bool(const XEventRecord&)>& pred,
                                       std::chrono::milliseconds timeout, std::size_t from = 0);
  const std::vector<XEventRecord>& events() const { return events_; }
  void clear() { events_.clear(); }
  std::string dump() const;

  // Every event that arrived so far (after a round trip to the server), taken
  // out of the record.
  std::vector<XEventRecord> take();
  // Waits up to `timeout` until at least `n` events arrived and takes them all.
  std::vector<XEventRecord> take(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(3));

 private:
  unsigned long window_ = 0;
  std::vector<XEventRecord> events_;
};

}  // namespace corvane::testing
