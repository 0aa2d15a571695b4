/*
 * Decides which machine the pointer and keyboard drive, and turns input events into actions for
 * the caller to carry out. Motion at home arrives in local_motion, which turns a push against a
 * monitor edge into a one-pixel step for move_by; move_by moves the cursor, clamps it or switches
 * machine. Keys, buttons and wheel turns become Send actions while another machine is active and
 * yield none at home. The lock and held buttons stop crossings but not movement. Each switch
 * raises switch_seq_, and cancel_crossing lowers it again.
 */
#include "corvane/core/router.hpp"

#include <algorithm>
#include <limits>

namespace corvane {
namespace {

using i64 = std::int64_t;

std::int32_t saturate(i64 v) {
  return static_cast<std::int32_t>(
      std::clamp<i64>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

i64 abs64(i64 v) { return v < 0 ? -v : v; }

// The edge of `r` that the step to `n` leaves by, or nullopt when `n` is inside `r`.
std::optional<Edge> crossing_edge(const Rect& r, i64 nx, i64 ny, i64 dx, i64 dy) {
  // Widened to 64 bits because x + w can exceed the 32-bit range; right and bottom are one past
  // the last pixel.
  const i64 right = i64{r.x} + r.w, bottom = i64{r.y} + r.h;
  const bool within_rows = r.y <= ny && ny < bottom;
  const auto vertical = [&]() -> std::optional<Edge> {
    if (ny < r.y) return Edge::Top;
    if (ny >= bottom) return Edge::Bottom;
    return std::nullopt;
  };
  // A step past a corner leaves by the side of its larger movement, with ties going sideways. On a
  // 100x100 monitor at 0,0, a step of (5, -9) to (102, -3) leaves by Top, while (9, -5) to (102,
  // -3) leaves by Right.
  if (nx < r.x) {
    if (abs64(dx) >= abs64(dy) || within_rows) return Edge::Left;
    return vertical();
  }
  if (nx >= right) {
    if (abs64(dx) >= abs64(dy) || within_rows) return Edge::Right;
    return vertical();
  }
  return vertical();
}

// Needs a width and height of at least 1, as std::clamp requires its lower bound not to exceed the
// upper.
Point clamp_into(const Rect& r, i64 x, i64 y) {
  return Point{static_cast<std::int32_t>(std::clamp<i64>(x, r.x, i64{r.x} + r.w - 1)),
               static_cast<std::int32_t>(std::clamp<i64>(y, r.y, i64{r.y} + r.h - 1))};
}

// The push against an edge of the span [lo, lo + len): -1 at the first position
// unless moving away, +1 at the last unless moving away. The first position decides
// on a span of one.
int push(std::int32_t v, std::int32_t lo, std::int32_t len, std::int32_t delta) {
  if (v == lo) return delta <= 0 ? -1 : 0;
  if (i64{v} == i64{lo} + len - 1) return delta >= 0 ? 1 : 0;
  return 0;
}

}  // namespace

FocusRouter::FocusRouter(std::string self_name, Layout layout)
    : self_name_(std::move(self_name)), active_(self_name_), layout_(std::move(layout)) {
  cursor_ = home_cursor();
}

Point FocusRouter::home_cursor() const { return layout_.primary_centre(self_name_).value_or(Point{0, 0}); }

// Makes this machine active again whatever the lock or layout says. The old name is taken out of
// active_ first, because the Switch must say where focus came from.
void FocusRouter::go_home(RouterActions& out) {
  departure_.reset();
  switch_seq_ += 1;
  std::string from = std::exchange(active_, self_name_);
  cursor_ = home_cursor();
  held_buttons_ = 0;
  out.push_back(RouterAction::Switch{std::move(from), self_name_, cursor_.x, cursor_.y, switch_seq_, modifiers_});
}

// This machine stays out of online_, so move_by has to accept it as a target separately.
void FocusRouter::machine_online(const std::string& name) {
  if (name != self_name_) online_.insert(name);
}

RouterActions FocusRouter::set_machine_monitors(const std::string& name, std::vector<Monitor> monitors) {
  layout_.set_monitors(name, std::move(monitors));
  // An active machine left without monitors has nowhere to put the cursor, so focus comes home and
  // the lock is released.
  if (name != self_name_ && name == active_ && layout_.monitors(name).empty()) return return_home();
  return {};
}

RouterActions FocusRouter::machine_gone(const std::string& name) {
  // This machine is never a client; a client announcing its name must not take
  // the server's own monitors with it.
  if (name == self_name_) return {};
  online_.erase(name);
  layout_.remove_machine(name);
  RouterActions out;
  if (name == active_) {
    locked_ = false;
    go_home(out);
  }
  return out;
}

// The lock is released even when focus is already home, and LockChanged comes before the Switch.
RouterActions FocusRouter::return_home() {
  RouterActions out;
  if (locked_) {
    locked_ = false;
    out.push_back(RouterAction::LockChanged{false});
  }
  if (!is_home()) go_home(out);
  return out;
}

RouterActions FocusRouter::forward(Message message) {
  if (is_home()) return {};
  RouterActions out;
  out.push_back(RouterAction::Send{active_, std::move(message)});
  return out;
}

RouterActions FocusRouter::button_event(PointerButton button, bool pressed) {
  if (pressed) {
    // Stops at 255, since wrapping to 0 would allow a crossing in mid-drag. A release at 0 is
    // ignored, as happens when go_home cleared the count while a button was down.
    if (held_buttons_ < std::numeric_limits<std::uint8_t>::max()) ++held_buttons_;
  } else if (held_buttons_ > 0) {
    --held_buttons_;
  }
  return forward(msg::MouseButton{button, pressed});
}

RouterActions FocusRouter::wheel_event(std::int32_t dx, std::int32_t dy) { return forward(msg::Wheel{dx, dy}); }

// Each modifier answers to two codes four apart: 224 and 228 both set ctrl. The lock keys flip on
// a press and ignore the release.
void FocusRouter::update_modifiers(std::uint16_t code, bool pressed) {
  switch (code) {
    case 224:
    case 228:
      modifiers_.ctrl = pressed;
      break;
    case 225:
    case 229:
      modifiers_.shift = pressed;
      break;
    case 226:
    case 230:
      modifiers_.alt = pressed;
      break;
    case 227:
    case 231:
      modifiers_.gui = pressed;
      break;
    case HID_CAPS_LOCK:
      if (pressed) modifiers_.caps_lock = !modifiers_.caps_lock;
      break;
    case HID_NUM_LOCK:
      if (pressed) modifiers_.num_lock = !modifiers_.num_lock;
      break;
    default:
      break;
  }
}

RouterActions FocusRouter::key_event(std::uint16_t code, bool pressed, bool repeat) {
  // Runs before the forward so that the message carries the modifier state with this key already
  // counted.
  update_modifiers(code, pressed);
  if (code != lock_key_) return forward(msg::Key{code, pressed, repeat, modifiers_});
  // The lock key is not sent on as a key; releases and repeats are swallowed, so holding it down
  // toggles once.
  if (!pressed || repeat) return {};
  if (modifiers_.ctrl && modifiers_.alt) return return_home();
  locked_ = !locked_;
  RouterActions out;
  out.push_back(RouterAction::LockChanged{locked_});
  if (!is_home()) out.push_back(RouterAction::Send{active_, msg::Lock{locked_}});
  return out;
}

bool FocusRouter::cancel_crossing() {
  // Only a crossing out of home records a departure, so there is nothing to undo after a switch
  // between two other machines or a return home.
  if (!departure_ || departure_->seq != switch_seq_ || is_home()) return false;
  active_ = self_name_;
  // The pixel at home where the cursor stood against the edge, not the position it was given on
  // the other machine.
  cursor_ = departure_->cursor;
  switch_seq_ -= 1;
  departure_.reset();
  return true;
}

// `p`, on the edge of this machine's monitor entered over the edge `crossed` of
// another machine's, moved one pixel inward when that monitor has room for it.
Point FocusRouter::inside_edge(Point p, Edge crossed) const {
  Point in = p;
  switch (crossed) {
    case Edge::Left:
      in.x = saturate(i64{p.x} - 1);
      break;
    case Edge::Right:
      in.x = saturate(i64{p.x} + 1);
      break;
    case Edge::Top:
      in.y = saturate(i64{p.y} - 1);
      break;
    case Edge::Bottom:
      in.y = saturate(i64{p.y} + 1);
      break;
  }
  const auto at = layout_.monitor_at(self_name_, p.x, p.y);
  const auto inside = layout_.monitor_at(self_name_, in.x, in.y);
  // Without the pixel of room, the next motion could cross straight back: push counts a zero delta
  // at an edge as a push, so arriving at x = 1919 of 1920 and moving only vertically would give
  // +1. At 1918 it gives 0.
  return at && inside && *at == *inside ? in : p;
}

RouterActions FocusRouter::local_motion(std::int32_t x, std::int32_t y, std::int32_t dx, std::int32_t dy) {
  cursor_ = Point{x, y};
  const auto m = layout_.monitor_at(active_, x, y);
  if (!m) return {};
  // On a monitor 1920 wide at x = 0, x = 1919 with dx = 3 gives hx = 1, and move_by then steps to
  // 1920, which is off the monitor.
  const int hx = push(x, m->x, m->w, dx);
  const int vy = push(y, m->y, m->h, dy);
  if (hx == 0 && vy == 0) return {};
  return move_by(hx, vy);
}

RouterActions FocusRouter::move_by(std::int32_t dx, std::int32_t dy) {
  if (dx == 0 && dy == 0) return {};
  const bool blocked = locked_ || held_buttons_ > 0;
  const i64 nx = i64{cursor_.x} + dx;
  const i64 ny = i64{cursor_.y} + dy;

  // A sum outside 32 bits counts as off every monitor; looking up only its saturated value could
  // wrongly find one.
  const bool n_fits = nx == saturate(nx) && ny == saturate(ny);
  if (n_fits && layout_.monitor_at(active_, saturate(nx), saturate(ny))) {
    cursor_ = Point{saturate(nx), saturate(ny)};
  } else {
    auto r = layout_.monitor_at(active_, cursor_.x, cursor_.y);
    // The cursor may be on no monitor at all, for instance after the layout changed under it, and
    // is then pulled to the nearest one.
    if (!r) r = layout_.nearest_monitor(active_, cursor_.x, cursor_.y);
    if (r) {
      const Point clamped = clamp_into(*r, nx, ny);
      const auto e = crossing_edge(*r, nx, ny, dx, dy);
      if (e && layout_.is_outer_edge(active_, *r, *e)) {
        const auto target = layout_.neighbour(active_, *e);
        if (target && !blocked && (*target == self_name_ || online_.contains(*target)) &&
            !layout_.monitors(*target).empty()) {
          // When the edge has no matching point on the target, control falls through and the
          // cursor is clamped like at any closed edge.
          if (auto p = layout_.map_crossing(active_, *e, clamped.x, clamped.y, *target)) {
            if (*target == self_name_) *p = inside_edge(*p, *e);
            switch_seq_ += 1;
            departure_.reset();
            // Must come before active_ changes, since is_home() refers to the machine being left,
            // and after the increment, so that the recorded number is that of this switch.
            if (is_home()) departure_ = Departure{clamped, switch_seq_};
            RouterActions out;
            out.push_back(RouterAction::Switch{active_, *target, p->x, p->y, switch_seq_, modifiers_});
            active_ = *target;
            cursor_ = *p;
            held_buttons_ = 0;
            return out;
          }
        }
      }
      cursor_ = clamped;
    }
  }
  if (is_home()) return {};
  RouterActions out;
  // Sends the absolute position, even when clamping left the cursor where it was.
  out.push_back(RouterAction::Send{active_, msg::MouseMove{cursor_.x, cursor_.y}});
  return out;
}

}  // namespace corvane
