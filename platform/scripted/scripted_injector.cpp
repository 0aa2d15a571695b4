/*
 * Records injected events in a list and tracks held keys and buttons so that release_all can let
 * go of them. Public methods lock the mutex in State and then use its helpers, which do not lock,
 * so release_all can call them repeatedly under one lock. Errors queued with fail_next are used up
 * one by one by the events that reach send.
 */
#include <deque>

#include "corvane/platform/key_table.hpp"
#include "corvane/platform/scripted.hpp"
#include "src/held_input.hpp"

namespace corvane {

struct ScriptedInjector::State {
  mutable std::mutex mu;
  std::vector<InjectedEvent> events;
  HeldInput held;
  std::deque<PlatformError> failures;

  // A queued failure takes the place of the event, which is then not recorded.
  PlatformResult<void> send(InjectedEvent e) {
    if (!failures.empty()) {
      auto err = std::move(failures.front());
      failures.pop_front();
      return std::unexpected(std::move(err));
    }
    events.push_back(std::move(e));
    return {};
  }
  PlatformResult<void> button(PointerButton b, bool pressed) {
    // Tracked before sending, so a press that fails still counts as held and release_all will send
    // its release.
    held.track_button(b, pressed);
    return send(injected::Button{b, pressed});
  }
  PlatformResult<void> key(std::uint16_t code, bool pressed) {
    // Checked first: an unmapped key changes neither what is held nor the failure queue.
    if (!key_by_hid(code)) return std::unexpected(unmapped_key_error(code));
    held.track_key(code, pressed);
    return send(injected::Key{code, pressed});
  }
};

ScriptedInjector::ScriptedInjector() : s_(std::make_unique<State>()) {}
ScriptedInjector::~ScriptedInjector() = default;

PlatformResult<void> ScriptedInjector::move_absolute(std::int32_t x, std::int32_t y) {
  std::lock_guard lk(s_->mu);
  return s_->send(injected::Move{x, y});
}

PlatformResult<void> ScriptedInjector::button(PointerButton b, bool pressed) {
  std::lock_guard lk(s_->mu);
  return s_->button(b, pressed);
}

PlatformResult<void> ScriptedInjector::wheel(std::int32_t dx, std::int32_t dy) {
  std::lock_guard lk(s_->mu);
  // Nothing is sent, so no queued failure is used up.
  if (dx == 0 && dy == 0) return {};
  return s_->send(injected::Wheel{dx, dy});
}

PlatformResult<void> ScriptedInjector::key(std::uint16_t code, bool pressed) {
  std::lock_guard lk(s_->mu);
  return s_->key(code, pressed);
}

PlatformResult<void> ScriptedInjector::release_all() {
  std::lock_guard lk(s_->mu);
  // Taken out up front, since the releases below change the held sets while the loops run. Keys go
  // first, ascending, then buttons in pressing order; the first failure ends it, with the rest
  // unsent and nothing held.
  auto taken = s_->held.take();
  for (auto code : taken.keys) {
    if (auto r = s_->key(code, false); !r) {
      s_->held.take();
      return r;
    }
  }
  for (auto b : taken.buttons) {
    if (auto r = s_->button(b, false); !r) {
      s_->held.take();
      return r;
    }
  }
  return {};
}

std::vector<InjectedEvent> ScriptedInjector::events() const {
  std::lock_guard lk(s_->mu);
  return s_->events;
}

std::vector<InjectedEvent> ScriptedInjector::take_events() {
  std::lock_guard lk(s_->mu);
  return std::exchange(s_->events, {});
}

std::vector<PointerButton> ScriptedInjector::held_buttons() const {
  std::lock_guard lk(s_->mu);
  return s_->held.buttons();
}

std::vector<std::uint16_t> ScriptedInjector::held_keys() const {
  std::lock_guard lk(s_->mu);
  return {s_->held.keys().begin(), s_->held.keys().end()};
}

void ScriptedInjector::fail_next(PlatformError error, std::size_t count) {
  std::lock_guard lk(s_->mu);
  for (std::size_t i = 0; i < count; ++i) s_->failures.push_back(error);
}

}  // namespace corvane
