// Input for the focused client goes no faster than its connection takes it.
//
// The loop takes input far faster than a writer writes once the loop is behind (a
// backlog taken in one go) or while the writer waits for its turn on a busy
// machine. So while the focused client's control queue is full, the loop takes
// no more input: the events wait, in order, in the loop's input channel (and in
// the capture's channel behind it), and nothing that the client still takes is
// lost, only late. A client whose queue has not moved for INPUT_ROOM_WAIT counts
// as stalled: input flows again, so that local keys (the way home) work, and
// push_input keeps the releases and the newest position for it while other input
// for it is dropped, until its queue is down to half.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "common/source_loop.hpp"
#include "corvane/core/channel.hpp"
#include "corvane/proto/message.hpp"

namespace corvane {

// How long input waits for a focused client's control queue that does not move.
inline constexpr std::chrono::seconds INPUT_ROOM_WAIT{2};
// While input waits, how often the loop looks at the queue again.
inline constexpr std::chrono::milliseconds INPUT_ROOM_POLL{1};

class InputRoom {
 public:
  // Whether the loop may take the next input event at `now`. `queue`: the control
  // queue of the focused client `client`; null while focus is home (or the client
  // has no link).
  bool may_take(const std::string& client, const Sender<Message>* queue, LoopClock::time_point now);

  // While input waits: when the loop looks again. Nothing otherwise.
  std::optional<LoopClock::time_point> recheck(LoopClock::time_point now) const;

 private:
  enum class State { Flowing, Waiting, Stalled };
  State state_ = State::Flowing;
  std::string client_;             // whose queue the state is about
  std::uint64_t taken_ = 0;        // Waiting: what its writer had taken at `moved_`
  LoopClock::time_point moved_{};  // Waiting: when the queue last moved
};

}  // namespace corvane
