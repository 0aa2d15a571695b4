/*
 * Holds back input for the focused client while its control queue is full. The loop asks
 * may_take() before it takes an event and, on a refusal, uses recheck() to know when to ask again.
 * Waiting starts at a full queue and ends at half, or turns into Stalled after INPUT_ROOM_WAIT
 * without movement.
 */
#include "server/input_room.hpp"

#include "corvane/core/log.hpp"
#include "corvane/net/writer.hpp"

namespace corvane {

namespace {

// A queue that a stalled client has brought down this far is taking input again.
constexpr std::size_t CAUGHT_UP = CONTROL_QUEUE_CAPACITY / 2;

}  // namespace

bool InputRoom::may_take(const std::string& client, const Sender<Message>* queue, LoopClock::time_point now) {
  if (queue == nullptr) {
    state_ = State::Flowing;
    client_.clear();
    return true;
  }
  // A stall belongs to one client's queue, so a change of focus starts afresh.
  if (client != client_) {
    state_ = State::Flowing;
    client_ = client;
  }
  const std::size_t queued = queue->queued();
  switch (state_) {
    case State::Flowing:
      if (queued < CONTROL_QUEUE_CAPACITY) return true;
      state_ = State::Waiting;
      taken_ = queue->taken();
      moved_ = now;
      logger_for("corvane::server")->debug("input waits for room in the queue of client '{}'", client);
      return false;
    case State::Waiting: {
      if (queued <= CAUGHT_UP) {
        state_ = State::Flowing;
        return true;
      }
      // Any progress restarts the wait: if the count last changed 1.5 s after the queue filled,
      // the stall comes no sooner than 3.5 s after it filled.
      if (const std::uint64_t taken = queue->taken(); taken != taken_) {
        taken_ = taken;
        moved_ = now;
        return false;
      }
      // Stalled lets input through though the queue is still full.
      if (now - moved_ < INPUT_ROOM_WAIT) return false;
      state_ = State::Stalled;
      logger_for("corvane::server")
          ->warn(
              "client '{}' takes no input (its connection has not moved for {} s); until it does, input for it is "
              "dropped, but for key and button releases and the last pointer position",
              client, INPUT_ROOM_WAIT.count());
      return true;
    }
    case State::Stalled:
      if (queued <= CAUGHT_UP) {
        state_ = State::Flowing;
        logger_for("corvane::server")->info("client '{}' takes input again", client);
      }
      return true;
  }
  return true;
}

std::optional<LoopClock::time_point> InputRoom::recheck(LoopClock::time_point now) const {
  if (state_ != State::Waiting) return std::nullopt;
  return now + INPUT_ROOM_POLL;
}

}  // namespace corvane
