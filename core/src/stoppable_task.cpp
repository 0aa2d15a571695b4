#include "corvane/core/stoppable_task.hpp"

#include <exception>
#include <functional>
#include <optional>
#include <utility>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/this_coro.hpp>

namespace corvane {

namespace {

using StopHook = std::stop_callback<std::function<void()>>;

// What a stoppable task's stop and its completion share. The signal is emitted on
// the task's strand only.
struct StopLink {
  explicit StopLink(TaskStrand s) : strand(std::move(s)) {}
  TaskStrand strand;
  asio::cancellation_signal signal;
  bool emitted = false;  // on the strand
  std::optional<StopHook> on_stop;

  // From the thread that requests the stop: the emission goes to the strand, where
  // the task (or the operation bound to the signal) runs.
  static void watch(const std::shared_ptr<StopLink>& link, std::stop_token stop) {
    link->on_stop.emplace(std::move(stop), [weak = std::weak_ptr<StopLink>(link)] {
      auto held = weak.lock();
      if (!held) return;
      asio::post(held->strand, [weak] {
        if (auto l = weak.lock(); l && !l->emitted) {
          l->emitted = true;
          l->signal.emit(asio::cancellation_type::terminal);
        }
      });
    });
  }
};

}  // namespace

void spawn_stoppable(const TaskStrand& strand, asio::awaitable<void> task, std::stop_token stop) {
  auto link = std::make_shared<StopLink>(strand);
  // The link lives until the task has ended; the stop hook is set only once the
  // task is started, so that an emission always finds it on the strand.
  asio::co_spawn(strand, std::move(task),
                 asio::bind_cancellation_slot(link->signal.slot(), [link](std::exception_ptr) {}));
  StopLink::watch(link, std::move(stop));
}

asio::awaitable<bool> stop_requested_here() {
  const asio::cancellation_state state = co_await asio::this_coro::cancellation_state;
  co_return state.cancelled() != asio::cancellation_type::none;
}

struct StopCancellation::State : StopLink {
  using StopLink::StopLink;
};

StopCancellation::StopCancellation(TaskStrand strand, std::stop_token stop)
    : state_(std::make_shared<State>(std::move(strand))) {
  StopLink::watch(state_, std::move(stop));
}

StopCancellation::~StopCancellation() { state_->on_stop.reset(); }

asio::cancellation_slot StopCancellation::slot() { return state_->signal.slot(); }

}  // namespace corvane
