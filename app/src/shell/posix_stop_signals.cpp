// SIGINT and SIGTERM, through a signal set of the runtime's, on a strand of its own.
#include <atomic>
#include <csignal>

#include <asio/post.hpp>
#include <asio/signal_set.hpp>
#include <asio/strand.hpp>

#include "shell/stop_signals.hpp"
#include "shell/stop_state.hpp"

namespace corvane {

struct StopSignals::State : StopState {
  explicit State(asio::io_context& runtime) : signals(asio::make_strand(runtime), SIGINT, SIGTERM) {}
  asio::signal_set signals;
};

namespace {

// The request that came while no signal set listened (0: none).
std::atomic<int> held_request{0};

void hold_request(int number) { held_request.store(number); }

const char* request_name(int number) { return number == SIGINT ? "SIGINT" : "SIGTERM"; }

void wait_for_signal(StopSignals::State* state) {
  state->signals.async_wait([state](const asio::error_code& ec, int number) {
    if (ec) return;
    state->fire(request_name(number));
  });
}

}  // namespace

void hold_stop_requests() {
  struct sigaction action {};
  action.sa_handler = hold_request;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

StopSignals::StopSignals(asio::io_context& runtime, std::function<void(std::string)> on_stop)
    : state_(new State(runtime)) {
  state_->on_stop = std::move(on_stop);
  wait_for_signal(state_);
  // The signal set listens now: a request held before is answered.
  if (const int held = held_request.exchange(0); held != 0)
    asio::post(state_->signals.get_executor(), [state = state_, held] { state->fire(request_name(held)); });
}

StopSignals::~StopSignals() {
  asio::error_code ignored;
  state_->signals.cancel(ignored);
  finished();
  delete state_;
  // The signal set gave the default action back (ending the process); a request
  // from now on is left alone.
  hold_stop_requests();
}

void StopSignals::close() {
  asio::post(state_->signals.get_executor(), [state = state_] {
    asio::error_code ignored;
    state->signals.cancel(ignored);
  });
}

void StopSignals::finished() { state_->finish(); }

}  // namespace corvane
