// Capturing the local keyboard and mouse on X11.
//
// The thread "corvane-hooks" owns two connections. The first watches XInput2 raw
// events on the root window, which arrive whatever window has focus and also
// during grabs. The second holds the active pointer and keyboard grabs while
// captured, so no window sees the input, and receives the pointer's motion under
// the grab; the hidden cursor is kept parked at the centre of the primary
// monitor. The lock key is held by a passive grab at all times.
//
// set_captured and warp_cursor never wait for the thread. set_captured takes the
// grabs itself, on the grab connection, and parks the pointer there, or says why
// it cannot: while another client holds an active grab, the input would reach
// that client too. Releasing drops the grabs (the lock key's release still comes
// to us) and puts back the lock keys' state as it was when captured. warp_cursor
// moves the pointer on a third connection of its own. Both store the state that
// the thread reads and wake it.
//
// Injected input cannot be told apart from hardware on X11 (XTest events carry
// no marker); the program never captures and injects on the same display, so
// nothing is filtered.
//
// Not captured, only motion that may bring the pointer onto an edge of a screen
// is reported, and the server is asked where the pointer is only then: in between
// the motion's own deltas, with a margin, show it clear of every edge.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "corvane/platform/capture.hpp"

namespace corvane {

class X11Capture final : public InputCapture {
 public:
  // `display_name` empty: $DISPLAY, read at start.
  explicit X11Capture(std::uint16_t lock_key, std::string display_name = {});
  ~X11Capture() override;  // stops the thread and releases every grab

  // Once per object: a second start fails with "capture already started".
  // No X display: PlatformError::Unsupported.
  PlatformResult<void> start(InputSink sink) override;
  // Capturing fails while another client holds an active grab of the pointer or
  // the keyboard: the input would reach that client as well.
  PlatformResult<void> set_captured(bool captured) override;
  PlatformResult<void> warp_cursor(std::int32_t x, std::int32_t y) override;

  class Worker;

 private:
  std::uint16_t lock_key_;
  std::string display_name_;
  std::mutex mu_;  // guards the fields below
  bool started_ = false;
  bool captured_before_start_ = false;
  std::unique_ptr<Worker> worker_;
};

}  // namespace corvane
