// The requests to stop that a running role answers by ending its file transfers
// cleanly before the process ends: SIGINT and SIGTERM on Linux; on Windows the
// console's Ctrl+C, Ctrl+Break, close, log-off and shutdown events
// (SetConsoleCtrlHandler). The handler is told which request came. The two systems'
// halves: posix_stop_signals.cpp and win32_stop_signals.cpp.
#pragma once

#include <functional>
#include <string>

#include <asio/io_context.hpp>

namespace corvane {

class StopSignals {
 public:
  // `on_stop` runs once, on a thread of `runtime` (Linux) or on the system's handler
  // thread (Windows), with the request's name ("SIGTERM", "console close" ...). On
  // Windows the handler thread then waits for `finished` (bounded) before the system
  // is allowed to end the process.
  StopSignals(asio::io_context& runtime, std::function<void(std::string)> on_stop);
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Tells a waiting Windows handler that the transfers have ended.
  void finished();

  struct State;

 private:
  State* state_;
};

}  // namespace corvane
