// The server's focus routing: which machine has the shared keyboard and mouse, where
// its cursor is, the modifier state, the focus lock and the held mouse buttons. Each
// input event becomes a list of actions for the owner to carry out in order; the
// router itself does no I/O.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

#include "corvane/core/layout.hpp"
#include "corvane/proto/message.hpp"
#include "corvane/proto/types.hpp"

namespace corvane {

inline constexpr std::uint16_t HID_CAPS_LOCK = 57;
inline constexpr std::uint16_t HID_NUM_LOCK = 83;

struct RouterAction {
  // Queue `message` on the connection of machine `to`.
  struct Send {
    std::string to;
    Message message;
    bool operator==(const Send&) const = default;
  };
  // Focus moves from `from` to `to`, the cursor is placed at (x, y) on `to`.
  struct Switch {
    std::string from;
    std::string to;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t seq = 0;
    Modifiers modifiers;
    bool operator==(const Switch&) const = default;
  };
  // The focus lock changed.
  struct LockChanged {
    bool locked = false;
    bool operator==(const LockChanged&) const = default;
  };

  using Kind = std::variant<Send, Switch, LockChanged>;
  Kind kind;

  RouterAction(Send a) : kind(std::move(a)) {}
  RouterAction(Switch a) : kind(std::move(a)) {}
  RouterAction(LockChanged a) : kind(a) {}
  bool operator==(const RouterAction&) const = default;
};

using RouterActions = std::vector<RouterAction>;

class FocusRouter {
 public:
  // Starts at home, the cursor at this machine's primary centre (or (0, 0)).
  FocusRouter(std::string self_name, Layout layout);

  // The owner sets monitor lists here directly (its own, and a client's before
  // machine_online).
  Layout& layout() { return layout_; }
  const Layout& layout() const { return layout_; }
  void set_lock_key(std::uint16_t code) { lock_key_ = code; }

  void machine_online(const std::string& name);
  // An empty list for the active client sends the focus home.
  RouterActions set_machine_monitors(const std::string& name, std::vector<Monitor> monitors);
  // Forgets the client and its monitors; when it was active the focus goes home
  // (and the lock is dropped without a LockChanged).
  RouterActions machine_gone(const std::string& name);
  // Drops the lock and brings the focus home.
  RouterActions return_home();
  // The server's own cursor at (x, y), having moved by (dx, dy); only while home.
  RouterActions local_motion(std::int32_t x, std::int32_t y, std::int32_t dx, std::int32_t dy);
  // Moves the cursor of the active machine, crossing to a linked machine at an outer
  // edge. Coming home, the cursor enters one pixel inside the edge it came over,
  // so that a move along that edge does not count as a push back.
  RouterActions move_by(std::int32_t dx, std::int32_t dy);
  // Takes back the crossing just made from this machine (the owner could not take
  // the local input for it): focus, cursor (held at the edge) and switch number are
  // as before it, and the next push tries again. False, changing nothing, when the
  // last switch was no such crossing.
  bool cancel_crossing();
  RouterActions key_event(std::uint16_t code, bool pressed, bool repeat);
  RouterActions button_event(PointerButton button, bool pressed);
  RouterActions wheel_event(std::int32_t dx, std::int32_t dy);
  // Sends `message` to the active machine; nothing while home.
  RouterActions forward(Message message);

  const std::string& self_name() const { return self_name_; }
  const std::string& active() const { return active_; }
  bool is_home() const { return active_ == self_name_; }
  const std::unordered_set<std::string>& online() const { return online_; }
  Point cursor() const { return cursor_; }
  std::uint32_t switch_seq() const { return switch_seq_; }
  const Modifiers& modifiers() const { return modifiers_; }
  std::uint16_t lock_key() const { return lock_key_; }
  bool locked() const { return locked_; }
  std::uint8_t held_buttons() const { return held_buttons_; }

 private:
  Point home_cursor() const;
  Point inside_edge(Point p, Edge crossed) const;
  // Sends the focus home; appends the Switch.
  void go_home(RouterActions& out);
  void update_modifiers(std::uint16_t code, bool pressed);

  std::string self_name_;
  std::string active_;
  Layout layout_;
  std::unordered_set<std::string> online_;
  Point cursor_;
  std::uint32_t switch_seq_ = 0;
  Modifiers modifiers_;
  std::uint16_t lock_key_ = DEFAULT_LOCK_KEY;
  bool locked_ = false;
  std::uint8_t held_buttons_ = 0;
  // The last crossing from home, until another switch: where the cursor was held.
  struct Departure {
    Point cursor;
    std::uint32_t seq = 0;  // the crossing's switch number
  };
  std::optional<Departure> departure_;
};

}  // namespace corvane
