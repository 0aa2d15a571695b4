// Capturing the local keyboard and mouse.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "corvane/core/channel.hpp"
#include "corvane/platform/error.hpp"
#include "corvane/platform/input_event.hpp"

namespace corvane {

// Where the capture layer hands every event it reports, in order, from its own
// thread. The call never waits; false once nothing takes events any more (they
// are then dropped).
using InputSink = std::function<bool(const InputEvent&)>;

// A sink that puts every event on `channel` without waiting: an unbounded
// channel takes them all until its receiver is gone.
inline InputSink sink_into(Sender<InputEvent> channel) {
  return [channel = std::move(channel)](const InputEvent& event) mutable {
    return channel.try_send(event) == SendStatus::Ok;
  };
}

class InputCapture {
 public:
  virtual ~InputCapture() = default;

  // Starts the capture thread, which hands every event to `sink`. Once per
  // process: a second start fails with "capture already started".
  virtual PlatformResult<void> start(InputSink sink) = 0;

  // True while another computer has focus: local input is swallowed and the
  // cursor parked; motion is then reported as MoveRelative. Capturing fails, and
  // changes nothing, while the system cannot keep the input to this program
  // alone (another program holds a grab of it): the error names the reason.
  // Releasing never fails.
  virtual PlatformResult<void> set_captured(bool captured) = 0;

  // Moves the real cursor to a point of the virtual desktop.
  virtual PlatformResult<void> warp_cursor(std::int32_t x, std::int32_t y) = 0;
};

// The capture of this platform (Win32 hooks on Windows, X11 on Linux).
std::unique_ptr<InputCapture> make_input_capture(std::uint16_t lock_key);

}  // namespace corvane
