// The way from the capture layer to the server loop's bounded input channel. The
// capture must never wait; the loop's channel holds INPUT_EVENT_CAPACITY events.
// An event goes straight into that channel when it has room and nothing waits
// ahead of it, so a move reaches the loop without passing another thread. When
// the channel is full, the event waits in the capture channel (unbounded), and
// every later one behind it, until the input pump thread has moved them, in order,
// with sends that wait for room.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>

#include "corvane/core/channel.hpp"
#include "corvane/platform/capture.hpp"
#include "corvane/platform/input_event.hpp"

namespace corvane {

class InputHandOff {
 public:
  // `input`: the sending end of the server loop's channel.
  explicit InputHandOff(Sender<InputEvent> input);

  // On the capture thread: never waits. False once the loop's channel is closed
  // (the event is dropped, and so is every later one).
  bool deliver(const InputEvent& event);

  // The input pump thread's body: moves the events that had to wait, blocking
  // while the loop's channel is full. Ends once that channel is found closed
  // (the event in hand is dropped). Run it on a plain thread, never on a runtime
  // worker.
  void pump();

  // The capture's sink: deliver() of a shared hand-off.
  static InputSink sink(std::shared_ptr<InputHandOff> hand_off);

  // Drops every event from now on; a pump waiting for events ends. Safe from any
  // thread.
  void close();

 private:
  void close_locked();

  std::mutex mu_;
  Sender<InputEvent> input_;
  ChannelPair<InputEvent> waiting_;  // the capture channel: unbounded, read by the pump only
  std::size_t behind_ = 0;           // events in the capture channel or in the pump's hand
  bool closed_ = false;              // the loop's channel is closed
};

// The input pump thread of a hand-off, owned by the server role: started here, and
// ended and joined when this goes. The loop's channel must be closed before then,
// so that a pump waiting for room in it ends too.
class InputPumpThread {
 public:
  // Throws std::system_error when the thread cannot be started.
  explicit InputPumpThread(std::shared_ptr<InputHandOff> hand_off);
  ~InputPumpThread();
  InputPumpThread(const InputPumpThread&) = delete;
  InputPumpThread& operator=(const InputPumpThread&) = delete;

 private:
  std::shared_ptr<InputHandOff> hand_off_;
  std::thread thread_;
};

}  // namespace corvane
