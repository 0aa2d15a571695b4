/*
 * Turns the system's requests to end the process into a single call of `on_stop`. On Windows a
 * console handler finds the state through the global `installed`, fires it, then blocks until
 * `finished` or a time limit; elsewhere an asio signal wait fires it from the io_context. The
 * state is held by raw pointer: the POSIX destructor deletes it, while the Windows one leaves it
 * to a handler thread that may still be waiting.
 */
#include "shell/stop_signals.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>

#include <asio/signal_set.hpp>
#endif

namespace corvane {
namespace {

// How long the Windows handler waits for the transfers to end; the system ends the
// process after 5 s of a close event.
constexpr std::chrono::milliseconds HANDLER_WAIT{4000};

}  // namespace

struct StopSignals::State {
  std::function<void(std::string)> on_stop;
  std::atomic<bool> fired{false};
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
#ifndef _WIN32
  explicit State(asio::io_context& runtime) : signals(runtime, SIGINT, SIGTERM) {}
  asio::signal_set signals;
#else
  explicit State(asio::io_context&) {}
#endif

  void fire(std::string what) {
    // `exchange` lets just the first caller through, even when two events arrive on different
    // threads.
    if (!fired.exchange(true)) on_stop(std::move(what));
  }
};

#ifdef _WIN32

namespace {

std::atomic<StopSignals::State*> installed{nullptr};

BOOL WINAPI console_event(DWORD event) {
  StopSignals::State* state = installed.load();
  if (state == nullptr) return FALSE;
  const char* what = "console event";
  switch (event) {
    case CTRL_C_EVENT: what = "Ctrl+C"; break;
    case CTRL_BREAK_EVENT: what = "Ctrl+Break"; break;
    case CTRL_CLOSE_EVENT: what = "console close"; break;
    case CTRL_LOGOFF_EVENT: what = "log-off"; break;
    case CTRL_SHUTDOWN_EVENT: what = "shutdown"; break;
    default: return FALSE;
  }
  state->fire(what);
  std::unique_lock lk(state->mu);
  // A second event skips `on_stop` but still waits here. The predicate covers a `finished` that
  // came before the wait.
  state->cv.wait_for(lk, HANDLER_WAIT, [&] { return state->done; });
  return TRUE;
}

}  // namespace

StopSignals::StopSignals(asio::io_context& runtime, std::function<void(std::string)> on_stop)
    : state_(new State(runtime)) {
  state_->on_stop = std::move(on_stop);
  // Stored before the handler is registered and after `on_stop` is set, so an event finds a
  // complete state.
  installed.store(state_);
  SetConsoleCtrlHandler(console_event, TRUE);
}

StopSignals::~StopSignals() {
  SetConsoleCtrlHandler(console_event, FALSE);
  installed.store(nullptr);
  // A handler thread may still wait on the state: it is left to it (the process ends).
  finished();
}

#else

namespace {

void wait_for_signal(StopSignals::State* state) {
  state->signals.async_wait([state](const asio::error_code& ec, int number) {
    // Cancelling ends the wait with an error; `state` must then be left alone, as the destructor
    // deletes it.
    if (ec) return;
    state->fire(number == SIGINT ? "SIGINT" : "SIGTERM");
  });
}

}  // namespace

StopSignals::StopSignals(asio::io_context& runtime, std::function<void(std::string)> on_stop)
    : state_(new State(runtime)) {
  state_->on_stop = std::move(on_stop);
  wait_for_signal(state_);
}

StopSignals::~StopSignals() {
  asio::error_code ignored;
  state_->signals.cancel(ignored);
  finished();
  delete state_;
}

#endif

void StopSignals::finished() {
  {
    // Set under the lock so that a waiter cannot miss it between testing `done` and going to
    // sleep.
    std::lock_guard lk(state_->mu);
    state_->done = true;
  }
  state_->cv.notify_all();
}

}  // namespace corvane
