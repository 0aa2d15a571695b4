// Capturing the local keyboard and mouse.
#pragma once

#include <cstdint>
#include <memory>

#include "corvane/core/channel.hpp"
#include "corvane/platform/error.hpp"
#include "corvane/platform/input_event.hpp"

namespace corvane {

class InputCapture {
 public:
  virtual ~InputCapture() = default;

  // Starts the capture thread, which sends every event into `events` without
  // ever waiting (the channel is unbounded). Once per process: a second start
  // fails with "capture already started".
  virtual PlatformResult<void> start(Sender<InputEvent> events) = 0;

  // True while another computer has focus: local input is swallowed and the
  // cursor parked; motion is then reported as MoveRelative.
  virtual void set_captured(bool captured) = 0;

  // Moves the real cursor to a point of the virtual desktop.
  virtual PlatformResult<void> warp_cursor(std::int32_t x, std::int32_t y) = 0;
};

// The capture of this platform (Win32 hooks on Windows, X11 on Linux).
std::unique_ptr<InputCapture> make_input_capture(std::uint16_t lock_key);

}  // namespace corvane
