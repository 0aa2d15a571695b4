// SIGINT and SIGTERM, through a signal set of the runtime's, on a strand of its own.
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

void StopSignals::close() {
  asio::post(state_->signals.get_executor(), [state = state_] {
    asio::error_code ignored;
    state->signals.cancel(ignored);
  });
}

void StopSignals::finished() { state_->finish(); }

}  // namespace corvane
