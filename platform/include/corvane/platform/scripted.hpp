// An in-memory platform for tests of the layers above: it records what it is
// asked to do and lets a test feed input and monitor lists. Every method is
// thread-safe; keep the object in a shared_ptr and hand the code under test a
// forwarder (forward_to) so that the test can still reach it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

#include "corvane/platform/capture.hpp"
#include "corvane/platform/injector.hpp"
#include "corvane/platform/monitors.hpp"

namespace corvane {

// --- capture -----------------------------------------------------------------

namespace capture_call {
struct SetCaptured {
  bool captured = false;
  bool operator==(const SetCaptured&) const = default;
};
struct Warp {
  std::int32_t x = 0, y = 0;
  bool operator==(const Warp&) const = default;
};
}  // namespace capture_call
using CaptureCall = std::variant<capture_call::SetCaptured, capture_call::Warp>;

class ScriptedCapture final : public InputCapture {
 public:
  // A second start fails with "capture already started".
  PlatformResult<void> start(InputSink sink) override;
  // Recorded even when it fails.
  PlatformResult<void> set_captured(bool captured) override;
  // Recorded even when it fails.
  PlatformResult<void> warp_cursor(std::int32_t x, std::int32_t y) override;

  // Test side.
  // Hands an event to the started sink, as the capture thread would; false
  // before start or when the sink takes no more.
  bool push(const InputEvent& event);
  bool started() const;
  bool captured() const;
  std::vector<CaptureCall> calls() const;               // set_captured and warp_cursor, in order
  void fail_warps(std::optional<PlatformError> error);  // every warp fails while set
  // Every set_captured(true) fails while set (the capture stays as it was).
  void refuse_capture(std::optional<PlatformError> error);

 private:
  mutable std::mutex mu_;
  InputSink sink_;  // empty before start
  bool captured_ = false;
  std::vector<CaptureCall> calls_;
  std::optional<PlatformError> warp_error_;
  std::optional<PlatformError> capture_error_;
};

// --- injection ---------------------------------------------------------------

// What the scripted injector sent to the "system", one entry per event.
namespace injected {
struct Move {
  std::int32_t x = 0, y = 0;
  bool operator==(const Move&) const = default;
};
struct Button {
  PointerButton button = PointerButton::Left;
  bool pressed = false;
  bool operator==(const Button&) const = default;
};
struct Wheel {
  std::int32_t dx = 0, dy = 0;
  bool operator==(const Wheel&) const = default;
};
struct Key {
  std::uint16_t code = 0;
  bool pressed = false;
  bool operator==(const Key&) const = default;
};
}  // namespace injected
using InjectedEvent = std::variant<injected::Move, injected::Button, injected::Wheel, injected::Key>;

// Keeps the held keys and buttons like the real injectors: the held state
// changes before the send and is not rolled back when the send fails; an
// unmapped HID usage fails with "unmapped key {:#x}" and changes nothing;
// release_all releases the keys, then the buttons in pressing order, stops at
// the first failure and holds nothing afterwards.
class ScriptedInjector final : public InputInjector {
 public:
  ScriptedInjector();
  ~ScriptedInjector() override;

  PlatformResult<void> move_absolute(std::int32_t x, std::int32_t y) override;
  PlatformResult<void> button(PointerButton button, bool pressed) override;
  // Nothing is sent when both amounts are 0; else one Wheel event.
  PlatformResult<void> wheel(std::int32_t dx, std::int32_t dy) override;
  PlatformResult<void> key(std::uint16_t code, bool pressed) override;
  PlatformResult<void> release_all() override;

  // Test side.
  std::vector<InjectedEvent> events() const;        // every event sent successfully, in order
  std::vector<InjectedEvent> take_events();         // the same, emptying the record
  std::vector<PointerButton> held_buttons() const;  // in pressing order
  std::vector<std::uint16_t> held_keys() const;     // ascending
  // The next `count` sends fail with `error` (those events are not recorded).
  void fail_next(PlatformError error, std::size_t count = 1);

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// --- monitors ----------------------------------------------------------------

class ScriptedMonitors final : public MonitorSource {
 public:
  ScriptedMonitors() = default;
  explicit ScriptedMonitors(std::vector<Monitor> monitors) : result_(std::move(monitors)) {}

  PlatformResult<std::vector<Monitor>> list_monitors() override;

  // Test side: what the following calls return.
  void set_monitors(std::vector<Monitor> monitors);
  void set_error(PlatformError error);

 private:
  mutable std::mutex mu_;
  PlatformResult<std::vector<Monitor>> result_{std::vector<Monitor>{}};
};

// Owning handles for the code under test that forward to a shared scripted object.
std::unique_ptr<InputCapture> forward_to(std::shared_ptr<ScriptedCapture> target);
std::unique_ptr<InputInjector> forward_to(std::shared_ptr<ScriptedInjector> target);
std::unique_ptr<MonitorSource> forward_to(std::shared_ptr<ScriptedMonitors> target);

}  // namespace corvane
