// The requests to stop that a running role answers by ending cleanly (its file
// transfers first, then its tasks; see shell/runtime.hpp): SIGINT and SIGTERM on
// Linux; on Windows the console's Ctrl+C, Ctrl+Break, close, log-off and shutdown
// events (SetConsoleCtrlHandler) and the stop request of the service that started
// this process as its worker (worker_stop.hpp). The handler is told which request
// came. The two systems' halves: posix_stop_signals.cpp and win32_stop_signals.cpp.
#pragma once

#include <functional>
#include <string>

#include <asio/io_context.hpp>

namespace corvane {

// Holds the requests to stop from the moment a role starts, before its runtime
// listens: one that comes before a StopSignals exists is kept and handed to it as it
// starts listening, and one that comes once it has stopped listening is left alone
// (the process is ending by then). Called first thing by a role's entry.
void hold_stop_requests();

class StopSignals {
 public:
  // `on_stop` runs once, on a thread of `runtime` (Linux) or on a thread of the
  // system's (Windows), with the request's name ("SIGTERM", "console close" ...). On
  // Windows a console handler then waits, bounded, for `finished` and for the
  // process to end by itself, before the system is allowed to end it.
  StopSignals(asio::io_context& runtime, std::function<void(std::string)> on_stop);
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Stops listening, so that nothing of this object keeps the runtime busy; a
  // request that comes later is left alone. Safe from any thread.
  void close();

  // Tells a waiting Windows handler that the process is about to end.
  void finished();

  struct State;

 private:
  State* state_;
};

}  // namespace corvane
