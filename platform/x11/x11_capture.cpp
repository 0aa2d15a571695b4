#include "x11/x11_capture.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xrandr.h>
#include <poll.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <thread>

#include "corvane/platform/key_table.hpp"
#include "x11/x11_display.hpp"
#include "x11/x11_thread_calls.hpp"

namespace corvane {

namespace {

using x11::DisplayPtr;

constexpr int HOOK_WAIT_MS = 250;                      // longest sleep between two passes
constexpr auto COMMAND_TIMEOUT = std::chrono::seconds(2);  // longest wait for the thread's answer
constexpr int WHEEL_DELTA = 120;

struct Point {
  std::int32_t x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

std::optional<PointerButton> button_of(int x_button) {
  switch (x_button) {
    case 1: return PointerButton::Left;
    case 2: return PointerButton::Middle;
    case 3: return PointerButton::Right;
    case 8: return PointerButton::X1;
    case 9: return PointerButton::X2;
    default: return std::nullopt;
  }
}

// Wheel buttons 4-7 as Windows wheel units: up and right are positive.
std::optional<input::Wheel> wheel_of(int x_button) {
  switch (x_button) {
    case 4: return input::Wheel{0, WHEEL_DELTA};
    case 5: return input::Wheel{0, -WHEEL_DELTA};
    case 6: return input::Wheel{-WHEEL_DELTA, 0};
    case 7: return input::Wheel{WHEEL_DELTA, 0};
    default: return std::nullopt;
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

}  // namespace

class X11Capture::Worker {
 public:
  // `dpy` watches; `grabber` holds the grabs. The server sends raw events to
  // every client but the one holding a grab, so the two must differ.
  Worker(DisplayPtr dpy, DisplayPtr grabber, std::uint16_t lock_key, Sender<InputEvent> sink, bool captured)
      : dpy_(std::move(dpy)),
        grab_dpy_(std::move(grabber)),
        lock_key_(lock_key),
        sink_(std::move(sink)),
        want_captured_(captured) {}

  ~Worker() {
    stop_.store(true);
    calls_.wake();
    if (thread_.joinable()) thread_.join();
    calls_.close("capture stopped");
  }

  // Prepares the connection on the caller's thread, then starts the thread.
  PlatformResult<void> start(const std::string& label) {
    Display* d = dpy_.get();
    int event = 0, error = 0;
    int major = 2, minor = 2;
    if (!XQueryExtension(d, "XInputExtension", &xi_opcode_, &event, &error) ||
        XIQueryVersion(d, &major, &minor) != Success) {
      return std::unexpected(
          PlatformError::unsupported("the X display '" + label + "' lacks the XInput 2 extension"));
    }
    root_ = DefaultRootWindow(d);
    if (auto opened = calls_.open(); !opened) return opened;

    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawMotion);
    XISetMask(bits, XI_RawButtonPress);
    XISetMask(bits, XI_RawButtonRelease);
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    XISelectEvents(d, root_, &mask, 1);
    XSelectInput(d, root_, StructureNotifyMask);  // root size changes

    // The lock key never reaches local programs: a passive grab with every
    // modifier combination keeps it to us (another client's grab wins).
    Display* g = grab_dpy_.get();
    if (auto k = key_by_hid(lock_key_)) {
      XGrabKey(g, k->evdev + 8, AnyModifier, root_, False, GrabModeAsync, GrabModeAsync);
    }

    char zero = 0;
    Pixmap empty = XCreateBitmapFromData(g, root_, &zero, 1, 1);
    XColor black{};
    blank_cursor_ = XCreatePixmapCursor(g, empty, empty, &black, &black, 0, 0);
    XFreePixmap(g, empty);
    XSync(g, False);
    x11::take_error(g);

    read_root_size();
    park_ = query_pointer().value_or(Point{});
    XSync(d, False);
    x11::take_error(d);
    if (want_captured_) capture_on();

    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error& e) {
      return std::unexpected(PlatformError::failed(e.what()));
    }
    return {};
  }

  // Runs `f` on the capture thread and waits for its result.
  PlatformResult<void> call(std::function<PlatformResult<void>()> f) { return calls_.call(std::move(f)); }

  void set_captured(bool captured) {
    (void)call([this, captured]() -> PlatformResult<void> {
      if (captured) {
        capture_on();
      } else {
        capture_off();
      }
      return {};
    });
  }

  PlatformResult<void> warp(std::int32_t x, std::int32_t y) {
    return call([this, x, y]() -> PlatformResult<void> {
      park_ = {x, y};
      XWarpPointer(dpy_.get(), None, root_, 0, 0, 0, 0, x, y);
      XSync(dpy_.get(), False);
      if (x11::connection_lost(dpy_.get())) return std::unexpected(PlatformError::failed("X display connection lost"));
      if (int e = x11::take_error(dpy_.get())) {
        return std::unexpected(PlatformError::failed("XWarpPointer failed: " + std::to_string(e)));
      }
      return {};
    });
  }

 private:
  void run() {
    pthread_setname_np(pthread_self(), "corvane-hooks");
    Display* d = dpy_.get();
    Display* g = grab_dpy_.get();
    auto lost = [&] { return x11::connection_lost(d) || x11::connection_lost(g); };
    while (!stop_.load() && !lost()) {
      calls_.run_pending();
      if (captured_ && !grabbed_) grab();  // retried each pass while another client holds a grab
      while (!lost() && XPending(d) > 0) {
        XEvent ev;
        XNextEvent(d, &ev);
        handle(ev);
      }
      while (!lost() && XPending(g) > 0) {  // core key events of the grabs: not needed
        XEvent ev;
        XNextEvent(g, &ev);
      }
      if (lost()) break;
      pollfd fds[3] = {{ConnectionNumber(d), POLLIN, 0}, {ConnectionNumber(g), POLLIN, 0}, {calls_.fd(), POLLIN, 0}};
      poll(fds, 3, HOOK_WAIT_MS);
    }
    // Commands that come after a lost connection fail at once.
    calls_.close("X display connection lost");
  }

  void capture_on() {
    Display* d = dpy_.get();
    park_ = primary_centre();
    XWarpPointer(d, None, root_, 0, 0, 0, 0, park_.x, park_.y);
    XSync(d, False);
    captured_ = true;
    grab();
    XSync(grab_dpy_.get(), False);
    x11::take_error(grab_dpy_.get());
    x11::take_error(d);
  }

  void capture_off() {
    Display* g = grab_dpy_.get();
    captured_ = false;
    if (grabbed_) {
      XUngrabPointer(g, CurrentTime);
      XUngrabKeyboard(g, CurrentTime);
      grabbed_ = false;
    }
    XSync(g, False);
    x11::take_error(g);
  }

  // Active grabs on the root window: no window receives pointer or key events.
  void grab() {
    Display* d = grab_dpy_.get();
    const int p = XGrabPointer(d, root_, False, 0, GrabModeAsync, GrabModeAsync, None, blank_cursor_, CurrentTime);
    const int k = XGrabKeyboard(d, root_, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (p == GrabSuccess && k == GrabSuccess) {
      grabbed_ = true;
      return;
    }
    if (p == GrabSuccess) XUngrabPointer(d, CurrentTime);
    if (k == GrabSuccess) XUngrabKeyboard(d, CurrentTime);
    XFlush(d);
  }

  Point primary_centre() {
    Display* d = dpy_.get();
    int n = 0;
    XRRMonitorInfo* mons = XRRGetMonitors(d, root_, True, &n);
    std::optional<Point> centre;
    for (int i = 0; i < n && mons; ++i) {
      if (mons[i].primary || !centre) centre = Point{mons[i].x + mons[i].width / 2, mons[i].y + mons[i].height / 2};
      if (mons[i].primary) break;
    }
    if (mons) XRRFreeMonitors(mons);
    return centre.value_or(Point{root_w_ / 2, root_h_ / 2});
  }

  void read_root_size() {
    XWindowAttributes a{};
    if (XGetWindowAttributes(dpy_.get(), root_, &a)) {
      root_w_ = a.width;
      root_h_ = a.height;
    }
  }

  std::optional<Point> query_pointer() {
    Window r = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    if (!XQueryPointer(dpy_.get(), root_, &r, &child, &rx, &ry, &wx, &wy, &mask)) return std::nullopt;
    return Point{rx, ry};
  }

  void emit(const InputEvent& e) { (void)sink_.try_send(e); }

  void handle(XEvent& ev) {
    if (ev.type == ConfigureNotify && ev.xconfigure.window == root_) {
      root_w_ = ev.xconfigure.width;
      root_h_ = ev.xconfigure.height;
      return;
    }
    if (ev.type != GenericEvent || ev.xcookie.extension != xi_opcode_) return;  // core key events of our grabs
    if (!XGetEventData(dpy_.get(), &ev.xcookie)) return;
    const auto* raw = static_cast<const XIRawEvent*>(ev.xcookie.data);
    switch (ev.xcookie.evtype) {
      case XI_RawKeyPress:
      case XI_RawKeyRelease:
        if (raw->detail >= 8) {
          if (auto k = key_by_evdev(static_cast<std::uint16_t>(raw->detail - 8))) {
            emit(input::Key{k->hid, ev.xcookie.evtype == XI_RawKeyPress, false});
          }
        }
        break;
      case XI_RawButtonPress:
      case XI_RawButtonRelease: {
        const bool pressed = ev.xcookie.evtype == XI_RawButtonPress;
        if (auto b = button_of(raw->detail)) {
          emit(input::Button{*b, pressed});
        } else if (auto w = wheel_of(raw->detail); w && pressed) {
          emit(*w);
        }
        break;
      }
      case XI_RawMotion:
        motion(*raw);
        break;
      default:
        break;
    }
    XFreeEventData(dpy_.get(), &ev.xcookie);
  }

  void motion(const XIRawEvent& raw) {
    const auto pos = query_pointer();
    if (!pos) return;
    if (captured_) {
      // Measured against the park point; the warp back makes no raw event. It moves
      // the pointer back by what was counted, so a move that lands between the query
      // and the warp is not lost.
      if (*pos == park_) return;
      const std::int32_t dx = pos->x - park_.x, dy = pos->y - park_.y;
      emit(input::MoveRelative{dx, dy});
      XWarpPointer(dpy_.get(), None, None, 0, 0, 0, 0, -dx, -dy);
      XFlush(dpy_.get());
      return;
    }
    std::int32_t dx = pos->x - park_.x;
    std::int32_t dy = pos->y - park_.y;
    // A pointer held on an outer edge while the motion goes on outward: the
    // push still counts, so that focus can leave across that edge.
    std::optional<double> vx, vy;
    int idx = 0;
    for (int i = 0; i < raw.valuators.mask_len * 8; ++i) {
      if (!XIMaskIsSet(raw.valuators.mask, i)) continue;
      if (i == 0) vx = raw.raw_values[idx];
      if (i == 1) vy = raw.raw_values[idx];
      ++idx;
    }
    if (dx == 0 && vx) dx = edge_push(*vx, pos->x, root_w_);
    if (dy == 0 && vy) dy = edge_push(*vy, pos->y, root_h_);
    park_ = *pos;
    if (dx != 0 || dy != 0) emit(input::MoveAbsolute{pos->x, pos->y, dx, dy});
  }

  DisplayPtr dpy_;
  DisplayPtr grab_dpy_;
  std::uint16_t lock_key_;
  Sender<InputEvent> sink_;
  bool want_captured_;

  // Owned by the capture thread once it runs.
  Window root_ = 0;
  int xi_opcode_ = 0;
  Cursor blank_cursor_ = 0;
  std::int32_t root_w_ = 0, root_h_ = 0;
  Point park_;  // captured: where the cursor is held; else the last known position
  bool captured_ = false;
  bool grabbed_ = false;

  x11::ThreadCalls calls_{COMMAND_TIMEOUT, "capture thread did not answer", "capture stopped"};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

X11Capture::X11Capture(std::uint16_t lock_key, std::string display_name)
    : lock_key_(lock_key), display_name_(std::move(display_name)) {}

X11Capture::~X11Capture() = default;

PlatformResult<void> X11Capture::start(Sender<InputEvent> events) {
  std::lock_guard lk(mu_);
  if (started_) return std::unexpected(PlatformError::failed("capture already started"));
  auto dpy = x11::open_display(display_name_);
  if (!dpy) return std::unexpected(dpy.error());
  auto grabber = x11::open_display(display_name_);
  if (!grabber) return std::unexpected(grabber.error());
  auto worker = std::make_unique<Worker>(std::move(*dpy), std::move(*grabber), lock_key_, std::move(events),
                                         captured_before_start_);
  auto r = worker->start(x11::display_label(display_name_));
  if (!r) {
    if (r.error().kind == PlatformError::Kind::Unsupported) return r;  // a later start may find a display
    started_ = true;
    return r;
  }
  started_ = true;
  worker_ = std::move(worker);
  return {};
}

void X11Capture::set_captured(bool captured) {
  std::lock_guard lk(mu_);
  if (!worker_) {
    captured_before_start_ = captured;
    return;
  }
  worker_->set_captured(captured);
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
