// Tasks that end when the process is asked to stop. A role starts each task it
// leaves running in the background (an accept loop, a connection's reading, a file
// send) with spawn_stoppable, so that once the stop is requested every one of them
// ends by itself and the runtime runs out of work: nothing of a role may still be
// suspended when the runtime is torn down (the map in app/src/shell/runtime.hpp).
//
//   spawn_stoppable(asio::make_strand(ex), accept_loop(std::move(acceptor)), stop);
//   // inside the task, after a wait that may have been cancelled:
//   if (co_await stop_requested_here()) co_return;
#pragma once

#include <memory>
#include <stop_token>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/strand.hpp>

namespace corvane {

using TaskStrand = asio::strand<asio::any_io_executor>;

// Starts `task` on `strand` as a task of its own. When `stop` is requested before
// it has ended, the task is cancelled on its strand (Asio's terminal cancellation):
// the operation it waits on ends with operation_aborted, and awaiting another
// coroutine afterwards throws that error. A task started after the stop was
// requested is cancelled at its first wait.
void spawn_stoppable(const TaskStrand& strand, asio::awaitable<void> task, std::stop_token stop);

// Whether the running task has been cancelled: a wait that just failed ended
// because of the stop, not because of the peer.
asio::awaitable<bool> stop_requested_here();

// A cancellation signal that `stop` emits, on `strand`, for an operation started
// from that strand (bind `slot()` to it while running on the strand, then await
// it). Emitted once, when the stop is requested: an operation started afterwards
// is not cancelled, so look at the stop before starting one.
class StopCancellation {
 public:
  StopCancellation(TaskStrand strand, std::stop_token stop);
  ~StopCancellation();
  StopCancellation(const StopCancellation&) = delete;
  StopCancellation& operator=(const StopCancellation&) = delete;

  // The slot to bind to the next operation; on the strand only.
  asio::cancellation_slot slot();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace corvane
