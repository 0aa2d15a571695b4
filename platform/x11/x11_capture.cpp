#include "x11/x11_capture.hpp"
#include "corvane/core/thread_name.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xrandr.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "corvane/core/point.hpp"
#include "corvane/platform/key_table.hpp"
#include "x11/x11_display.hpp"

namespace corvane {

namespace {

using x11::DisplayPtr;

// Not captured, a position worked out from the motion's own deltas is trusted
// this long after the server last told where the pointer is (see free_motion).
constexpr auto TRUST_ESTIMATE = std::chrono::milliseconds(50);
// Not captured, with the pointer clear of every edge, input is left to gather in
// the socket this long before the thread reads it: a waking thread costs far more
// than reading several events at once, and nothing but an edge needs the motion
// soon. Keys and buttons at home only wait as long.
constexpr int GATHER_MS = 4;
// While the pointer moves, the monitors are read again at least this often (a
// change that sent no RandR event is seen then).
constexpr auto MONITORS_AGE = std::chrono::seconds(1);
constexpr int WHEEL_DELTA = 120;

std::optional<PointerButton> button_of(int x_button) {
  switch (x_button) {
    case 1:
      return PointerButton::Left;
    case 2:
      return PointerButton::Middle;
    case 3:
      return PointerButton::Right;
    case 8:
      return PointerButton::X1;
    case 9:
      return PointerButton::X2;
    default:
      return std::nullopt;
  }
}

// Wheel buttons 4-7 as Windows wheel units: up and right are positive.
std::optional<input::Wheel> wheel_of(int x_button) {
  switch (x_button) {
    case 4:
      return input::Wheel{0, WHEEL_DELTA};
    case 5:
      return input::Wheel{0, -WHEEL_DELTA};
    case 6:
      return input::Wheel{-WHEEL_DELTA, 0};
    case 7:
      return input::Wheel{WHEEL_DELTA, 0};
    default:
      return std::nullopt;
  }
}

// The outward push along one axis of a pointer that the server holds on the
// edge `pos` of a root window `size` pixels long, from the raw valuator `v`.
// Relative devices report deltas; XTest absolute motion reports the target
// point. Absolute data that leaves the pointer in place points off the screen
// (or at the pointer itself), so a value inside the screen is a delta.
std::int32_t edge_push(double v, std::int32_t pos, std::int32_t size) {
  if (size <= 0) return 0;
  std::int32_t d = 0;
  if (v < 0 || v > size - 1) {
    d = static_cast<std::int32_t>(std::lround(v)) - pos;
  } else if (std::lround(v) == pos) {
    d = 0;
  } else {
    d = v > 0 ? std::max<std::int32_t>(1, std::lround(v)) : std::min<std::int32_t>(-1, std::lround(v));
  }
  const bool outward = (pos == 0 && d < 0) || (pos == size - 1 && d > 0);
  return outward ? d : 0;
}

std::optional<Point> query_pointer(Display* d, Window root) {
  Window r = 0, child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  if (!XQueryPointer(d, root, &r, &child, &rx, &ry, &wx, &wy, &mask)) return std::nullopt;
  return Point{rx, ry};
}

// The centre of the primary monitor (the first one when none is primary), else of the screen.
Point primary_centre(Display* d, Window root) {
  int n = 0;
  XRRMonitorInfo* mons = XRRGetMonitors(d, root, True, &n);
  std::optional<Point> centre;
  for (int i = 0; i < n && mons; ++i) {
    if (mons[i].primary || !centre) centre = Point{mons[i].x + mons[i].width / 2, mons[i].y + mons[i].height / 2};
    if (mons[i].primary) break;
  }
  if (mons) XRRFreeMonitors(mons);
  const int screen = DefaultScreen(d);
  return centre.value_or(Point{DisplayWidth(d, screen) / 2, DisplayHeight(d, screen) / 2});
}

// Why a grab of `what` ("pointer", "keyboard") was refused.
std::string grab_refusal(const char* what, int status) {
  switch (status) {
    case AlreadyGrabbed:
      return std::string("another program holds the ") + what + " grab";
    case GrabFrozen:
      return std::string("another program's grab holds the ") + what + " frozen";
    default:
      return std::string("the ") + what + " grab failed (" + std::to_string(status) + ")";
  }
}

struct Area {
  std::int32_t x = 0, y = 0, w = 0, h = 0;
};

// The active monitors of the screen; empty when RandR lists none.
std::vector<Area> monitor_rects(Display* d, Window root) {
  std::vector<Area> out;
  int n = 0;
  XRRMonitorInfo* mons = XRRGetMonitors(d, root, True, &n);
  for (int i = 0; i < n && mons; ++i) out.push_back({mons[i].x, mons[i].y, mons[i].width, mons[i].height});
  if (mons) XRRFreeMonitors(mons);
  return out;
}

// True when no point of the box [x0, x1] x [y0, y1] lies on an edge of `r`: the
// box is inside `r` away from its edges, or wholly outside it.
bool clear_of_edges(const Area& r, double x0, double x1, double y0, double y1) {
  const double right = r.x + r.w - 1, bottom = r.y + r.h - 1;
  const bool inside = x0 > r.x && x1 < right && y0 > r.y && y1 < bottom;
  const bool outside = x1 < r.x || x0 > right || y1 < r.y || y0 > bottom;
  return inside || outside;
}

// True when the request numbered `request` had been processed when an event
// carrying `serial` was made (the serials of one connection only grow).
bool processed(unsigned long serial, unsigned long request) { return static_cast<long>(serial - request) >= 0; }

}  // namespace

class X11Capture::Worker {
 public:
  // `dpy` watches raw events; `grabber` holds the grabs and gets the motion under
  // them (the server sends raw events to every client but the grabbing one, so
  // the two must differ); `caller` moves the pointer for warp_cursor. Xlib
  // serialises the calls that the thread and its callers make on one connection.
  Worker(DisplayPtr dpy, DisplayPtr grabber, DisplayPtr caller, std::uint16_t lock_key, InputSink sink)
      : dpy_(std::move(dpy)),
        grab_dpy_(std::move(grabber)),
        caller_dpy_(std::move(caller)),
        lock_key_(lock_key),
        sink_(std::move(sink)) {}

  ~Worker() {
    stop_.store(true);
    wake();
    if (thread_.joinable()) thread_.join();
    if (wake_[0] >= 0) close(wake_[0]);
    if (wake_[1] >= 0) close(wake_[1]);
  }

  // Prepares the connections on the caller's thread, then starts the thread.
  PlatformResult<void> start(const std::string& label, bool captured) {
    Display* d = dpy_.get();
    int event = 0, error = 0;
    int major = 2, minor = 2;
    if (!XQueryExtension(d, "XInputExtension", &xi_opcode_, &event, &error) ||
        XIQueryVersion(d, &major, &minor) != Success) {
      return std::unexpected(PlatformError::unsupported("the X display '" + label + "' lacks the XInput 2 extension"));
    }
    root_ = DefaultRootWindow(d);
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
      return std::unexpected(PlatformError::failed("pipe2 failed: " + std::to_string(errno)));
    }

    select_raw_events(true);
    XSelectInput(d, root_, StructureNotifyMask);  // root size changes
    int rr_error = 0;
    if (XRRQueryExtension(d, &rr_event_, &rr_error)) {
      XRRSelectInput(d, root_, RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    } else {
      rr_event_ = -1;
    }

    // The lock key never reaches local programs: a passive grab with every
    // modifier combination keeps it to us (another client's grab wins).
    Display* g = grab_dpy_.get();
    if (lock_keycode_) XGrabKey(g, *lock_keycode_, AnyModifier, root_, False, GrabModeAsync, GrabModeAsync);

    char zero = 0;
    Pixmap empty = XCreateBitmapFromData(g, root_, &zero, 1, 1);
    XColor black{};
    blank_cursor_ = XCreatePixmapCursor(g, empty, empty, &black, &black, 0, 0);
    XFreePixmap(g, empty);
    XSync(g, False);
    x11::take_error(g);

    read_root_size();
    monitors_ = monitor_rects(d, root_);
    park_ = query_pointer(d, root_).value_or(Point{});
    XSync(d, False);
    x11::take_error(d);
    if (captured) (void)set_captured(true);  // refused: it stays off

    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error& e) {
      return std::unexpected(PlatformError::failed(e.what()));
    }
    return {};
  }

  // On the caller's thread, without waiting for the capture thread: capturing
  // takes the grabs and parks the pointer, or fails and changes nothing while
  // another client holds a grab; releasing drops them. The thread learns of it
  // through the shared state and a wake-up.
  PlatformResult<void> set_captured(bool captured) {
    {
      std::lock_guard lk(state_mu_);
      if (captured) {
        if (!grabbed_) {
          if (auto refused = grab_locked()) return std::unexpected(PlatformError::failed(std::move(*refused)));
        }
        want_captured_ = true;
      } else {
        want_captured_ = false;
        if (grabbed_) ungrab_locked();
      }
    }
    wake();
    return {};
  }

  // On the caller's thread: the point becomes the last known position first.
  PlatformResult<void> warp(std::int32_t x, std::int32_t y) {
    {
      std::lock_guard lk(state_mu_);
      park_ = {x, y};
      ++park_moves_;
    }
    Display* c = caller_dpy_.get();
    if (!x11::connection_lost(c)) {
      XWarpPointer(c, None, root_, 0, 0, 0, 0, x, y);
      XSync(c, False);
    }
    if (x11::connection_lost(c)) return std::unexpected(PlatformError::failed("X display connection lost"));
    if (int e = x11::take_error(c)) {
      return std::unexpected(PlatformError::failed("XWarpPointer failed: " + std::to_string(e)));
    }
    return {};
  }

 private:
  // A relative warp back to the park point sent on the grab connection, and
  // where it moves the pointer by.
  struct PendingWarp {
    unsigned long request;
    Point offset;
  };

  // Neither of the thread's connections broke (a broken one is never used again).
  bool alive() const { return !x11::connection_lost(dpy_.get()) && !x11::connection_lost(grab_dpy_.get()); }

  void wake() {
    if (wake_[1] < 0) return;
    char c = 1;
    [[maybe_unused]] auto n = write(wake_[1], &c, 1);  // a full pipe already wakes the thread
  }

  void run() {
    name_this_thread("corvane-hooks");
    Display* d = dpy_.get();
    Display* g = grab_dpy_.get();
    auto lost = [&] { return x11::connection_lost(d) || x11::connection_lost(g); };
    while (!stop_.load() && !lost()) {
      // The pipe wakes the thread for whatever a caller changes; nothing wakes it
      // on a timer.
      const int wait_ms = -1;
      bool gather = false;
      {
        std::lock_guard lk(state_mu_);
        gather = !want_captured_ && clear_;
      }
      while (!lost() && XPending(d) > 0) {
        XEvent ev;
        XNextEvent(d, &ev);
        handle(ev);
      }
      while (!lost() && XPending(g) > 0) {
        XEvent ev;
        XNextEvent(g, &ev);
        if (ev.type != MotionNotify) continue;
        grabbed_motion(ev.xmotion);
        repark();
      }
      if (lost()) break;
      pollfd fds[3] = {{ConnectionNumber(d), POLLIN, 0}, {ConnectionNumber(g), POLLIN, 0}, {wake_[0], POLLIN, 0}};
      if (XPending(d) == 0 && XPending(g) == 0) {
        // A caller's change (capture, stop) ends the gathering at once.
        pollfd caller{wake_[0], POLLIN, 0};
        if (gather) poll(&caller, 1, GATHER_MS);
        poll(fds, 3, wait_ms);
      }
      char buf[64];
      while (read(wake_[0], buf, sizeof buf) > 0) {
      }
    }
  }

  // Raw keys and buttons always; raw motion only while the pointer is not grabbed
  // (under the grab the motion comes with its position on the grab connection).
  // In effect once this returns: motion made after set_captured(false) is reported.
  void select_raw_events(bool motion) {
    if (!alive()) return;
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    if (motion) XISetMask(bits, XI_RawMotion);
    XISetMask(bits, XI_RawButtonPress);
    XISetMask(bits, XI_RawButtonRelease);
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    XISelectEvents(dpy_.get(), root_, &mask, 1);
    XSync(dpy_.get(), False);
  }

  // Grabs on the root window: no window receives pointer events or a key that the
  // key table maps, and the pointer's motion comes to the grab connection with its
  // position. Keys without a mapping (volume, media keys) still reach local
  // programs, as the capture's rules say. Then parks the pointer, which counts as
  // being at the park point from there on, and notes the keyboard's lock state.
  // Nothing is taken while another client holds an active grab of the pointer or
  // the keyboard: that client would get the input as well. Nullopt when taken,
  // else the reason. With state_mu_ held.
  std::optional<std::string> grab_locked() {
    Display* d = grab_dpy_.get();
    const std::string lost = "the X display connection was lost";
    if (!alive()) return lost;
    const int p = XGrabPointer(d, root_, False, PointerMotionMask, GrabModeAsync, GrabModeAsync, None, blank_cursor_,
                               CurrentTime);
    if (!alive()) return lost;  // a call on a broken connection can block for ever
    if (p != GrabSuccess) return grab_refusal("pointer", p);
    std::optional<std::string> refused = grab_keys_locked();
    if (!alive()) return lost;
    if (refused) {
      XUngrabPointer(d, CurrentTime);
      XFlush(d);
      return refused;
    }
    XkbStateRec xkb{};
    lock_state_.reset();
    if (XkbGetState(d, XkbUseCoreKbd, &xkb) == Success) lock_state_ = xkb.locked_mods;

    // Parked on this connection, so that the grab's motion is counted from the
    // request that moved the pointer there.
    const Point spot = primary_centre(d, root_);
    if (!alive()) return lost;
    grab_request_ = NextRequest(d);
    XWarpPointer(d, None, root_, 0, 0, 0, 0, spot.x, spot.y);
    XSync(d, False);
    x11::take_error(d);
    if (!alive()) return lost;
    park_ = spot;
    ++park_moves_;
    grabbed_ = true;
    ++grab_count_;
    select_raw_events(false);
    return std::nullopt;
  }

  // The X keycodes of the keys the key table maps, but the lock key, which keeps
  // its grab of its own.
  static std::vector<int> mapped_keycodes(std::uint16_t lock_key) {
    std::vector<int> out;
    const auto lock = key_by_hid(lock_key);
    for (int code = 8; code <= 255; ++code) {
      if (lock && code == lock->evdev + 8) continue;
      if (key_by_evdev(static_cast<std::uint16_t>(code - 8))) out.push_back(code);
    }
    return out;
  }

  // A passive grab of every mapped key with any modifiers: pressing one hands the
  // keyboard to us until it is released. When another client already grabs one of
  // those keys, the whole keyboard is grabbed instead, so that no mapped key ever
  // leaks. Another client's active grab of the keyboard would still get every key
  // (passive grabs do not take the keyboard from it): taking the keyboard once
  // shows whether one is held. Nullopt when the keys are ours, else the reason.
  // With state_mu_ held.
  std::optional<std::string> grab_keys_locked() {
    Display* d = grab_dpy_.get();
    const int k = XGrabKeyboard(d, root_, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (k != GrabSuccess) return grab_refusal("keyboard", k);
    XSync(d, False);
    x11::take_error(d);
    for (int code : mapped_keys_) XGrabKey(d, code, AnyModifier, root_, False, GrabModeAsync, GrabModeAsync);
    XSync(d, False);
    if (!alive()) return std::nullopt;
    whole_keyboard_ = x11::take_error(d) != 0;
    if (whole_keyboard_) {
      for (int code : mapped_keys_) XUngrabKey(d, code, AnyModifier, root_);
      return std::nullopt;  // the keyboard taken above stays ours
    }
    // Kept while the lock key held since the last capture is down.
    if (!keyboard_until_lock_up_) XUngrabKeyboard(d, CurrentTime);
    return std::nullopt;
  }

  // Input reaches local programs again once this returns, but for the lock key:
  // held at this moment (the way home is Ctrl+Alt and the lock key), it keeps the
  // keyboard ours until it is released, so that its release never reaches a local
  // program. The lock keys toggled meanwhile (for the other computer) are put
  // back as they were. With state_mu_ held.
  void ungrab_locked() {
    Display* g = grab_dpy_.get();
    grabbed_ = false;
    if (!alive()) return;
    XUngrabPointer(g, CurrentTime);
    if (!whole_keyboard_) {
      for (int code : mapped_keys_) XUngrabKey(g, code, AnyModifier, root_);
    }
    if (lock_state_) XkbLockModifiers(g, XkbUseCoreKbd, 0xFF, *lock_state_);
    lock_state_.reset();
    // A key's grab active at this moment becomes one that ends only when asked,
    // and is kept while the lock key is down; once it was found up, its release
    // came to us and the grab ends here.
    XGrabKeyboard(g, root_, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    keyboard_until_lock_up_ = lock_key_down(g);
    if (!keyboard_until_lock_up_) XUngrabKeyboard(g, CurrentTime);
    XSync(g, False);
    if (alive()) select_raw_events(true);
  }

  // Whether the lock key is down now. With state_mu_ held.
  bool lock_key_down(Display* g) const {
    if (!lock_keycode_ || *lock_keycode_ >= 256 || !alive()) return false;
    char keys[32] = {};
    XQueryKeymap(g, keys);
    return (keys[*lock_keycode_ / 8] & (1 << (*lock_keycode_ % 8))) != 0;
  }

  // The lock key went up: a keyboard kept for its release is let go (unless the
  // capture holds the whole keyboard by now).
  void lock_key_released() {
    std::lock_guard lk(state_mu_);
    if (!keyboard_until_lock_up_) return;
    keyboard_until_lock_up_ = false;
    if ((grabbed_ && whole_keyboard_) || !alive()) return;
    // Done before the release is reported: the next key is local.
    XUngrabKeyboard(grab_dpy_.get(), CurrentTime);
    XSync(grab_dpy_.get(), False);
  }

  // Motion under the grab, measured against where the pointer was: the last
  // motion's position, moved by every warp back that the server had carried out
  // before this motion. Nothing is asked of the server.
  void grabbed_motion(const XMotionEvent& ev) {
    {
      std::lock_guard lk(state_mu_);
      if (!grabbed_ || !processed(ev.serial, grab_request_)) return;  // from before this grab
      if (model_grab_ != grab_count_) {
        model_grab_ = grab_count_;
        pointer_ = park_;
        pending_.reset();
      }
    }
    if (pending_ && processed(ev.serial, pending_->request)) {
      pointer_.x += pending_->offset.x;
      pointer_.y += pending_->offset.y;
      pending_.reset();
    }
    const Point at{ev.x_root, ev.y_root};
    const std::int32_t dx = at.x - pointer_.x, dy = at.y - pointer_.y;
    pointer_ = at;
    if (dx != 0 || dy != 0) emit(input::MoveRelative{dx, dy});
  }

  // Moves the pointer back to the park point by what it has moved since, after
  // every motion, so that it never drifts to an edge. One warp at a time: the
  // next goes out once a motion has shown the last one done, so a busy server
  // never gets a backlog of them. Never once capture was turned off.
  void repark() {
    std::lock_guard lk(state_mu_);
    if (!want_captured_ || !grabbed_ || model_grab_ != grab_count_ || pending_ || pointer_ == park_ || !alive()) return;
    Display* g = grab_dpy_.get();
    const PendingWarp w{NextRequest(g), {park_.x - pointer_.x, park_.y - pointer_.y}};
    XWarpPointer(g, None, None, 0, 0, 0, 0, w.offset.x, w.offset.y);
    XFlush(g);
    pending_ = w;
  }

  void read_root_size() {
    XWindowAttributes a{};
    if (XGetWindowAttributes(dpy_.get(), root_, &a)) {
      root_w_ = a.width;
      root_h_ = a.height;
    }
  }

  void emit(const InputEvent& e) { (void)sink_(e); }

  void handle(XEvent& ev) {
    if (ev.type == ConfigureNotify && ev.xconfigure.window == root_) {
      root_w_ = ev.xconfigure.width;
      root_h_ = ev.xconfigure.height;
      monitors_ = monitor_rects(dpy_.get(), root_);
      estimate_.reset();
      return;
    }
    if (rr_event_ >= 0 && (ev.type == rr_event_ + RRScreenChangeNotify || ev.type == rr_event_ + RRNotify)) {
      XRRUpdateConfiguration(&ev);
      monitors_ = monitor_rects(dpy_.get(), root_);
      estimate_.reset();
      return;
    }
    if (ev.type != GenericEvent || ev.xcookie.extension != xi_opcode_) return;
    if (!XGetEventData(dpy_.get(), &ev.xcookie)) return;
    const auto* raw = static_cast<const XIRawEvent*>(ev.xcookie.data);
    switch (ev.xcookie.evtype) {
      case XI_RawKeyPress:
      case XI_RawKeyRelease:
        motion_before(raw->time);
        if (ev.xcookie.evtype == XI_RawKeyRelease && lock_keycode_ && raw->detail == *lock_keycode_)
          lock_key_released();
        if (raw->detail >= 8) {
          if (auto k = key_by_evdev(static_cast<std::uint16_t>(raw->detail - 8))) {
            emit(input::Key{k->hid, ev.xcookie.evtype == XI_RawKeyPress, false});
          }
        }
        break;
      case XI_RawButtonPress:
      case XI_RawButtonRelease: {
        const bool pressed = ev.xcookie.evtype == XI_RawButtonPress;
        motion_before(raw->time);
        if (auto b = button_of(raw->detail)) {
          emit(input::Button{*b, pressed});
        } else if (auto w = wheel_of(raw->detail); w && pressed) {
          emit(*w);
        }
        break;
      }
      case XI_RawMotion:
        raw_motion(*raw);
        break;
      default:
        break;
    }
    XFreeEventData(dpy_.get(), &ev.xcookie);
  }

  // Under the grab the pointer's motion comes on the grab connection, keys and buttons
  // on the other: before a key or button at server time `t`, the motion the server had
  // sent until then is handled, so that input keeps its order (a click lands where the
  // pointer was moved to, a push made before a key counts before it). The round trip
  // makes sure that all of it has arrived.
  void motion_before(Time t) {
    {
      std::lock_guard lk(state_mu_);
      if (!grabbed_) return;
    }
    Display* g = grab_dpy_.get();
    if (x11::connection_lost(g)) return;
    XSync(g, False);
    while (!x11::connection_lost(g) && XPending(g) > 0) {
      XEvent ev;
      XPeekEvent(g, &ev);
      // Server times are 32-bit milliseconds that wrap.
      if (ev.type == MotionNotify && static_cast<std::int32_t>(static_cast<std::uint32_t>(ev.xmotion.time - t)) > 0)
        break;
      XNextEvent(g, &ev);
      if (ev.type != MotionNotify) continue;
      grabbed_motion(ev.xmotion);
      repark();
    }
  }

  // Captured, the pointer's motion comes on the grab connection instead.
  void raw_motion(const XIRawEvent& raw) {
    bool captured = false;
    {
      std::lock_guard lk(state_mu_);
      captured = want_captured_;
    }
    if (!captured) free_motion(raw);
  }

  // Not captured: the position comes from the server; the change is measured
  // against the last known position. A motion during which a caller moved the
  // pointer or turned capture on is dropped: the position asked for may be from
  // before that, and the caller's point stays the last known one.
  //
  // Asking the server is a round trip per motion, and a position well inside a
  // screen matters to nobody: only an edge can send focus elsewhere. So after an
  // answer the motion's own values are added up as deltas, with a margin that
  // grows with each motion (for rounding and acceleration), and the server is
  // asked again only when that margin could reach an edge of a monitor, the
  // screens changed, a caller moved the pointer, or the answer is older than
  // TRUST_ESTIMATE (motion the deltas cannot show: absolute devices, warps by
  // other programs, confinement). Motion that stays clear of every edge is not
  // reported.
  void free_motion(const XIRawEvent& raw) {
    std::optional<double> vx, vy, raw_x, raw_y;
    int idx = 0;
    for (int i = 0; i < raw.valuators.mask_len * 8; ++i) {
      if (!XIMaskIsSet(raw.valuators.mask, i)) continue;
      if (i == 0) vx = raw.valuators.values[idx], raw_x = raw.raw_values[idx];
      if (i == 1) vy = raw.valuators.values[idx], raw_y = raw.raw_values[idx];
      ++idx;
    }
    std::uint64_t moves = 0;
    {
      std::lock_guard lk(state_mu_);
      moves = park_moves_;
    }
    clear_ = clear_of_edges_after(vx.value_or(0), vy.value_or(0), moves);
    if (clear_) return;

    const auto asked = std::chrono::steady_clock::now();
    if (asked - monitors_read_ > MONITORS_AGE) {
      monitors_ = monitor_rects(dpy_.get(), root_);
      monitors_read_ = asked;
    }
    const auto pos = query_pointer(dpy_.get(), root_);
    if (!pos) return;
    Point last;
    {
      std::lock_guard lk(state_mu_);
      if (want_captured_ || park_moves_ != moves) return;
      last = park_;
      park_ = *pos;
    }
    estimate_ = Estimate{moves, asked, static_cast<double>(pos->x), static_cast<double>(pos->y), 0};
    std::int32_t dx = pos->x - last.x;
    std::int32_t dy = pos->y - last.y;
    // A pointer held on an outer edge while the motion goes on outward: the
    // push still counts, so that focus can leave across that edge.
    if (dx == 0 && raw_x) dx = edge_push(*raw_x, pos->x, root_w_);
    if (dy == 0 && raw_y) dy = edge_push(*raw_y, pos->y, root_h_);
    if (dx != 0 || dy != 0) emit(input::MoveAbsolute{pos->x, pos->y, dx, dy});
  }

  // Moves the estimate by one motion's deltas; true when the pointer is then
  // surely clear of every edge of the screen and its monitors.
  bool clear_of_edges_after(double vx, double vy, std::uint64_t moves) {
    if (!estimate_ || estimate_->moves != moves ||
        std::chrono::steady_clock::now() - estimate_->asked > TRUST_ESTIMATE) {
      return false;
    }
    Estimate& e = *estimate_;
    e.x += vx;
    e.y += vy;
    e.margin += 2 + 2 * (std::abs(vx) + std::abs(vy));
    const double x0 = e.x - e.margin, x1 = e.x + e.margin, y0 = e.y - e.margin, y1 = e.y + e.margin;
    auto inside = [&](const Area& r) { return x0 > r.x && x1 < r.x + r.w - 1 && y0 > r.y && y1 < r.y + r.h - 1; };
    if (!inside(Area{0, 0, root_w_, root_h_})) return false;
    bool in_one = monitors_.empty();
    for (const Area& m : monitors_) {
      if (!clear_of_edges(m, x0, x1, y0, y1)) return false;
      in_one = in_one || inside(m);
    }
    return in_one;
  }

  DisplayPtr dpy_;
  DisplayPtr grab_dpy_;
  DisplayPtr caller_dpy_;
  std::uint16_t lock_key_;
  InputSink sink_;

  // Set before the thread starts, read-only afterwards.
  const std::optional<int> lock_keycode_ = [this]() -> std::optional<int> {
    if (auto k = key_by_hid(lock_key_)) return k->evdev + 8;
    return std::nullopt;
  }();
  Window root_ = 0;
  int xi_opcode_ = 0;
  Cursor blank_cursor_ = 0;
  int wake_[2] = {-1, -1};

  // Shared between the callers and the thread.
  std::mutex state_mu_;
  bool want_captured_ = false;
  bool grabbed_ = false;
  bool whole_keyboard_ = false;  // the current grab holds the whole keyboard
  // The keyboard is ours until the lock key is up (see ungrab_locked).
  bool keyboard_until_lock_up_ = false;
  // Captured: the locked modifiers (Caps Lock, Num Lock) when the grab was taken.
  std::optional<unsigned> lock_state_;
  const std::vector<int> mapped_keys_ = mapped_keycodes(lock_key_);
  unsigned long grab_request_ = 0;  // the first request of the current grab
  std::uint64_t grab_count_ = 0;    // grabs taken so far
  Point park_;                      // captured: where the cursor is held; else the last known position
  std::uint64_t park_moves_ = 0;    // times a caller set park_

  // Owned by the thread once it runs.
  std::int32_t root_w_ = 0, root_h_ = 0;
  int rr_event_ = -1;          // RandR's first event code, -1 without RandR
  std::vector<Area> monitors_;  // the screen's active monitors
  std::chrono::steady_clock::time_point monitors_read_{};
  // Not captured: where the pointer is worked out to be since the server last said,
  // and how far off that may be.
  struct Estimate {
    std::uint64_t moves;  // park_moves_ when the server was asked
    std::chrono::steady_clock::time_point asked;
    double x, y, margin;
  };
  std::optional<Estimate> estimate_;
  bool clear_ = false;  // the last motion left the pointer surely clear of every edge
  std::uint64_t model_grab_ = 0;        // the grab that pointer_ and pending_ belong to
  Point pointer_;                       // under the grab: the pointer as the last motion left it
  std::optional<PendingWarp> pending_;  // the warp back that no motion has shown yet

  std::atomic<bool> stop_{false};
  std::thread thread_;
};

X11Capture::X11Capture(std::uint16_t lock_key, std::string display_name)
    : lock_key_(lock_key), display_name_(std::move(display_name)) {}

X11Capture::~X11Capture() = default;

PlatformResult<void> X11Capture::start(InputSink sink) {
  std::lock_guard lk(mu_);
  if (started_) return std::unexpected(PlatformError::failed("capture already started"));
  DisplayPtr connections[3];
  for (auto& c : connections) {
    auto opened = x11::open_display(display_name_);
    if (!opened) return std::unexpected(opened.error());
    c = std::move(*opened);
  }
  auto worker = std::make_unique<Worker>(std::move(connections[0]), std::move(connections[1]),
                                         std::move(connections[2]), lock_key_, std::move(sink));
  auto r = worker->start(x11::display_label(display_name_), captured_before_start_);
  if (!r) {
    if (r.error().kind == PlatformError::Kind::Unsupported) return r;  // a later start may find a display
    started_ = true;
    return r;
  }
  started_ = true;
  worker_ = std::move(worker);
  return {};
}

PlatformResult<void> X11Capture::set_captured(bool captured) {
  std::lock_guard lk(mu_);
  if (!worker_) {
    captured_before_start_ = captured;
    return {};
  }
  return worker_->set_captured(captured);
}

PlatformResult<void> X11Capture::warp_cursor(std::int32_t x, std::int32_t y) {
  std::lock_guard lk(mu_);
  if (worker_) return worker_->warp(x, y);
  // Before start: a connection of its own for this one move.
  auto dpy = x11::open_display(display_name_);
  if (!dpy) return std::unexpected(dpy.error());
  XWarpPointer(dpy->get(), None, DefaultRootWindow(dpy->get()), 0, 0, 0, 0, x, y);
  XSync(dpy->get(), False);
  return {};
}

}  // namespace corvane
