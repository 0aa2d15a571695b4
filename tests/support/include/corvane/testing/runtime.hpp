// An io_context run by several threads, as the program runs it.
//
//   Runtime rt;                          // stopped and joined at the end of scope
//   auto v = rt.run(task());              // waits for the result; throws after a limit
//   Runtime& kept = Runtime::leaked();    // never destroyed: see below
#pragma once

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

namespace corvane::testing {

class Runtime {
 public:
  explicit Runtime(int threads = 4);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // A runtime that is never destroyed. For code that never ends by itself (the
  // roles): the test stops the threads with halt() and leaves the context, and
  // whatever its handlers hold, to the end of the process.
  static Runtime& leaked(int threads = 4);

  asio::any_io_executor executor() { return io_.get_executor(); }
  asio::io_context& io() { return io_; }

  // Runs `task` on the runtime and waits for its result; throws after `limit`.
  template <typename T>
  T run(asio::awaitable<T> task, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    auto fut = asio::co_spawn(io_, std::move(task), asio::use_future);
    if (fut.wait_for(limit) != std::future_status::ready) throw std::runtime_error("test task timed out");
    return fut.get();
  }
  template <typename T>
  std::future<T> start(asio::awaitable<T> task) {
    return asio::co_spawn(io_, std::move(task), asio::use_future);
  }

  // Stops the context and joins the threads.
  void halt();

 private:
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  std::vector<std::thread> threads_;
};

}  // namespace corvane::testing
