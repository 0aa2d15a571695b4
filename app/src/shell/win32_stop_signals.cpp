// The console's events, through SetConsoleCtrlHandler, and the stop event of this
// process (the service's request to its worker), through a wait of the system's
// thread pool.
#include <windows.h>

#include <atomic>
#include <chrono>

#include "corvane/host/own_process.hpp"
#include "corvane/platform/session.hpp"
#include "shell/stop_signals.hpp"
#include "shell/stop_state.hpp"

namespace corvane {

struct StopSignals::State : StopState {
  explicit State(asio::io_context&) {}
  HANDLE stop_event = nullptr;
  HANDLE stop_wait = nullptr;
};

namespace {

// How long a console handler waits for the process to end by itself; the system
// ends the process 5 s after a close event.
constexpr std::chrono::milliseconds HANDLER_WAIT{4500};

std::atomic<StopSignals::State*> installed{nullptr};
// The console event that came while no StopSignals listened (0: none; Ctrl+C is
// held as CTRL_C_EVENT + 1).
std::atomic<DWORD> held_event{0};

const char* event_name(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      return "Ctrl+C";
    case CTRL_BREAK_EVENT:
      return "Ctrl+Break";
    case CTRL_CLOSE_EVENT:
      return "console close";
    case CTRL_LOGOFF_EVENT:
      return "log-off";
    case CTRL_SHUTDOWN_EVENT:
      return "shutdown";
    default:
      return nullptr;
  }
}

BOOL WINAPI console_event(DWORD event) {
  const char* what = event_name(event);
  if (what == nullptr) return FALSE;
  const auto deadline = std::chrono::steady_clock::now() + HANDLER_WAIT;
  // Held first: a StopSignals that starts listening meanwhile finds it.
  held_event.store(event + 1);
  if (StopSignals::State* state = installed.load()) {
    state->fire(what);
    std::unique_lock lk(state->mu);
    state->cv.wait_until(lk, deadline, [&] { return state->done; });
  }
  // Once the handler returns, the system ends the process after a close, log-off
  // or shutdown event, with an exit code of its own: the handler waits for the
  // process to end by itself first (main returns, and its exit ends this thread).
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left > std::chrono::milliseconds(0))
      Sleep(static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count()));
  }
  return TRUE;
}

VOID CALLBACK stop_event_set(PVOID context, BOOLEAN) {
  static_cast<StopSignals::State*>(context)->fire("service stop");
}

}  // namespace

void hold_stop_requests() { SetConsoleCtrlHandler(console_event, TRUE); }

StopSignals::StopSignals(asio::io_context& runtime, std::function<void(std::string)> on_stop)
    : state_(new State(runtime)) {
  state_->on_stop = std::move(on_stop);
  installed.store(state_);
  SetConsoleCtrlHandler(console_event, TRUE);
  // A request held before is answered now.
  if (const DWORD held = held_event.exchange(0); held != 0) state_->fire(event_name(held - 1));
  // Without the right to make global objects (a role that is not the service's
  // worker), there is no stop event: nothing asks such a process to stop that way.
  const std::wstring name = [] {
    const std::string narrow = stop_event_name(own_process_id());
    return std::wstring(narrow.begin(), narrow.end());
  }();
  state_->stop_event = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
  if (state_->stop_event != nullptr &&
      !RegisterWaitForSingleObject(&state_->stop_wait, state_->stop_event, stop_event_set, state_, INFINITE,
                                   WT_EXECUTEONLYONCE)) {
    state_->stop_wait = nullptr;
  }
}

StopSignals::~StopSignals() {
  close();
  // The handler stays: a console event from now on is left alone (the process is ending).
  installed.store(nullptr);
  if (state_->stop_event != nullptr) CloseHandle(state_->stop_event);
  // A console handler may still wait on the state: it is left to it (the process ends).
  finished();
}

void StopSignals::close() {
  // Waits until a callback in progress has returned.
  if (state_->stop_wait != nullptr) UnregisterWaitEx(state_->stop_wait, INVALID_HANDLE_VALUE);
  state_->stop_wait = nullptr;
}

void StopSignals::finished() { state_->finish(); }

}  // namespace corvane
