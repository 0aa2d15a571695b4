// SIGINT and SIGTERM, through the runtime's signal set.
#include <csignal>

#include <asio/signal_set.hpp>

#include "shell/stop_signals.hpp"
#include "shell/stop_state.hpp"

namespace corvane {

struct StopSignals::State : StopState {
  explicit State(asio::io_context& runtime) : signals(runtime, SIGINT, SIGTERM) {}
  asio::signal_set signals;
};

namespace {

void wait_for_signal(StopSignals::State* state) {
  state->signals.async_wait([state](const asio::error_code& ec, int number) {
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

void StopSignals::finished() { state_->finish(); }

}  // namespace corvane
