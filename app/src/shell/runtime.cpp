#include "shell/runtime.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include "corvane/core/log.hpp"
#include "services/files/transfer_shutdown.hpp"
#include "shell/run_command.hpp"
#include "shell/stop_signals.hpp"

namespace corvane {
namespace {

// The runtime's worker threads. Each runs the runtime until it has no work left (or
// is stopped); the object joins them when it goes.
class Workers {
 public:
  Workers(asio::io_context& runtime, unsigned count) : runtime_(runtime) {
    try {
      for (unsigned i = 0; i < count; ++i) {
        threads_.emplace_back([this] {
          runtime_.run();
          {
            std::lock_guard lk(mu_);
            ++ended_;
          }
          cv_.notify_all();
        });
      }
    } catch (...) {
      join(true);
      throw;
    }
  }
  ~Workers() { join(true); }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // True once every worker has run out of work, within `limit`.
  bool ran_out_within(std::chrono::milliseconds limit) {
    std::unique_lock lk(mu_);
    return cv_.wait_for(lk, limit, [&] { return ended_ == threads_.size(); });
  }

  // Stops the runtime (when `stop`) and joins every worker.
  void join(bool stop) {
    if (stop) runtime_.stop();
    for (auto& t : threads_)
      if (t.joinable()) t.join();
  }

 private:
  asio::io_context& runtime_;
  std::vector<std::thread> threads_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::size_t ended_ = 0;
};

Result<void> from_exception(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return std::unexpected(Error(ex.what()));
  } catch (...) {
    return std::unexpected(Error("unknown error"));
  }
}

}  // namespace

Result<void> run_in_runtime(Cli cli) {
  const bool role = is_role(cli.command);
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  // Owned here; released undestroyed only when its tasks fail to end (see the map).
  auto runtime = std::make_unique<asio::io_context>(static_cast<int>(threads));
  std::stop_source stop;
  std::promise<Result<void>> finished;
  std::atomic<bool> settled{false};
  auto settle = [&](Result<void> r) {
    if (!settled.exchange(true)) finished.set_value(std::move(r));
  };
  Result<void> result;
  bool tasks_ended = false;
  try {
    auto work = asio::make_work_guard(*runtime);
    std::optional<StopSignals> signals;
    if (role) {
      signals.emplace(*runtime, [&](std::string what) {
        logger_for("corvane")->info("stopping ({}): ending file transfers", what);
        asio::co_spawn(*runtime, end_all_transfers(STOP_TRANSFERS_LIMIT),
                       [&](std::exception_ptr) { stop.request_stop(); });
      });
    }
    Workers workers(*runtime, threads);
    asio::co_spawn(*runtime, run_command(std::move(cli), stop.get_token()),
                   [&](std::exception_ptr e, Result<void> r) { settle(e ? from_exception(e) : std::move(r)); });
    result = finished.get_future().get();

    // Whatever ended the command, the tasks it left behind end now, and the
    // runtime runs out of work once they have.
    stop.request_stop();
    if (signals) signals->close();
    work.reset();
    tasks_ended = workers.ran_out_within(TASKS_END_LIMIT);
    if (!tasks_ended) {
      logger_for("corvane")->error("some tasks did not end within {}s of stopping; leaving them as they are",
                                   TASKS_END_LIMIT.count());
    }
    workers.join(!tasks_ended);
    if (signals) signals->finished();
  } catch (const std::exception& e) {
    result = std::unexpected(Error(e.what()));
  }
  // Destroying a runtime whose tasks are still suspended would destroy their frames
  // after the runtime's sockets and timers: such a runtime is left as it is.
  if (!tasks_ended) (void)runtime.release();
  return result;
}

}  // namespace corvane
