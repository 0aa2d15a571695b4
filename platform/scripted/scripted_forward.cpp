// Owning handles that forward to a shared scripted object.
#include "corvane/platform/scripted.hpp"

namespace corvane {

namespace {

// Gives out an owning InputCapture while the ScriptedCapture behind it stays shared: the owner may
// destroy this handle, and the target lives on as long as another shared pointer holds it.
class CaptureForward final : public InputCapture {
 public:
  explicit CaptureForward(std::shared_ptr<ScriptedCapture> t) : t_(std::move(t)) {}
  PlatformResult<void> start(InputSink sink) override { return t_->start(std::move(sink)); }
  PlatformResult<void> set_captured(bool captured) override { return t_->set_captured(captured); }
  PlatformResult<void> warp_cursor(std::int32_t x, std::int32_t y) override { return t_->warp_cursor(x, y); }

 private:
  std::shared_ptr<ScriptedCapture> t_;
};

// Has no state or lock of its own. Held input and queued failures live in the target, so several
// forwards to one ScriptedInjector see the same.
class InjectorForward final : public InputInjector {
 public:
  explicit InjectorForward(std::shared_ptr<ScriptedInjector> t) : t_(std::move(t)) {}
  PlatformResult<void> move_absolute(std::int32_t x, std::int32_t y) override { return t_->move_absolute(x, y); }
  PlatformResult<void> button(PointerButton b, bool pressed) override { return t_->button(b, pressed); }
  PlatformResult<void> wheel(std::int32_t dx, std::int32_t dy) override { return t_->wheel(dx, dy); }
  PlatformResult<void> key(std::uint16_t code, bool pressed) override { return t_->key(code, pressed); }
  PlatformResult<void> release_all() override { return t_->release_all(); }

 private:
  std::shared_ptr<ScriptedInjector> t_;
};

// Asks the target anew on each call, so a list or error set later shows up in the next
// list_monitors().
class MonitorsForward final : public MonitorSource {
 public:
  explicit MonitorsForward(std::shared_ptr<ScriptedMonitors> t) : t_(std::move(t)) {}
  PlatformResult<std::vector<Monitor>> list_monitors() override { return t_->list_monitors(); }

 private:
  std::shared_ptr<ScriptedMonitors> t_;
};

}  // namespace

// The target must not be null, as the forward dereferences it without a check. A caller that wants
// to go on driving the object passes a copy of its pointer.
std::unique_ptr<InputCapture> forward_to(std::shared_ptr<ScriptedCapture> target) {
  return std::make_unique<CaptureForward>(std::move(target));
}
std::unique_ptr<InputInjector> forward_to(std::shared_ptr<ScriptedInjector> target) {
  return std::make_unique<InjectorForward>(std::move(target));
}
std::unique_ptr<MonitorSource> forward_to(std::shared_ptr<ScriptedMonitors> target) {
  return std::make_unique<MonitorsForward>(std::move(target));
}

}  // namespace corvane
