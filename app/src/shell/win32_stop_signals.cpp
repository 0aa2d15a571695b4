// The console's events, through SetConsoleCtrlHandler: the handler thread waits
// (bounded) for the transfers to end before the system may end the process.
#include <windows.h>

#include <atomic>
#include <chrono>

#include "shell/stop_signals.hpp"
#include "shell/stop_state.hpp"

namespace corvane {

struct StopSignals::State : StopState {
  explicit State(asio::io_context&) {}
};

namespace {

// How long the handler waits for the transfers to end; the system ends the process
// after 5 s of a close event.
constexpr std::chrono::milliseconds HANDLER_WAIT{4000};

std::atomic<StopSignals::State*> installed{nullptr};

BOOL WINAPI console_event(DWORD event) {
  StopSignals::State* state = installed.load();
  if (state == nullptr) return FALSE;
  const char* what = "console event";
  switch (event) {
    case CTRL_C_EVENT:
      what = "Ctrl+C";
      break;
    case CTRL_BREAK_EVENT:
      what = "Ctrl+Break";
      break;
    case CTRL_CLOSE_EVENT:
      what = "console close";
      break;
    case CTRL_LOGOFF_EVENT:
      what = "log-off";
      break;
    case CTRL_SHUTDOWN_EVENT:
      what = "shutdown";
      break;
    default:
      return FALSE;
  }
  state->fire(what);
  std::unique_lock lk(state->mu);
  state->cv.wait_for(lk, HANDLER_WAIT, [&] { return state->done; });
  return TRUE;
}

}  // namespace

StopSignals::StopSignals(asio::io_context& runtime, std::function<void(std::string)> on_stop)
    : state_(new State(runtime)) {
  state_->on_stop = std::move(on_stop);
  installed.store(state_);
  SetConsoleCtrlHandler(console_event, TRUE);
}

StopSignals::~StopSignals() {
  SetConsoleCtrlHandler(console_event, FALSE);
  installed.store(nullptr);
  // A handler thread may still wait on the state: it is left to it (the process ends).
  finished();
}

void StopSignals::finished() { state_->finish(); }

}  // namespace corvane
