/*
 * Logs capture and warp requests and passes pushed events to the sink given at start, all under
 * one mutex, while errors set through refuse_capture and fail_warps stay in force until replaced
 * or cleared with an empty optional.
 */
#include "corvane/platform/scripted.hpp"

namespace corvane {

PlatformResult<void> ScriptedCapture::start(InputSink sink) {
  std::lock_guard lk(mu_);
  if (sink_) return std::unexpected(PlatformError::failed("capture already started"));
  sink_ = std::move(sink);
  return {};
}

PlatformResult<void> ScriptedCapture::set_captured(bool captured) {
  std::lock_guard lk(mu_);
  calls_.push_back(capture_call::SetCaptured{captured});
  // Only capturing can be refused; releasing goes through even with an error set. A refused call
  // is already logged and leaves captured_ as it was.
  if (captured && capture_error_) return std::unexpected(*capture_error_);
  captured_ = captured;
  return {};
}

PlatformResult<void> ScriptedCapture::warp_cursor(std::int32_t x, std::int32_t y) {
  std::lock_guard lk(mu_);
  calls_.push_back(capture_call::Warp{x, y});
  if (warp_error_) return std::unexpected(*warp_error_);
  return {};
}

bool ScriptedCapture::push(const InputEvent& event) {
  std::lock_guard lk(mu_);
  // The sink runs with mu_ held; before start the result is false.
  return sink_ && sink_(event);
}

bool ScriptedCapture::started() const {
  std::lock_guard lk(mu_);
  return static_cast<bool>(sink_);
}

bool ScriptedCapture::captured() const {
  std::lock_guard lk(mu_);
  return captured_;
}

std::vector<CaptureCall> ScriptedCapture::calls() const {
  std::lock_guard lk(mu_);
  return calls_;
}

void ScriptedCapture::fail_warps(std::optional<PlatformError> error) {
  std::lock_guard lk(mu_);
  warp_error_ = std::move(error);
}

void ScriptedCapture::refuse_capture(std::optional<PlatformError> error) {
  std::lock_guard lk(mu_);
  capture_error_ = std::move(error);
}

}  // namespace corvane
