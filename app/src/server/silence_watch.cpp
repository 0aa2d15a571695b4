#include "server/silence_watch.hpp"

#include <asio/steady_timer.hpp>

namespace corvane {

struct SilenceWatch::State {
  asio::steady_timer timer;
  std::weak_ptr<TlsConnection> conn;
  std::chrono::steady_clock::time_point deadline{};
  bool reading = false;
  bool armed = false;
  bool expired = false;
  bool stopped = false;
};

SilenceWatch::SilenceWatch(asio::any_io_executor strand, std::shared_ptr<TlsConnection> conn)
    : s_(std::make_shared<State>(State{asio::steady_timer(std::move(strand)), conn})) {}

SilenceWatch::~SilenceWatch() {
  s_->stopped = true;
  s_->timer.cancel();
}

// The timer goes off at the earliest deadline set since it was armed; a read
// that has moved its deadline later sets it again from there.
void SilenceWatch::arm(const std::shared_ptr<State>& s) {
  s->armed = true;
  s->timer.expires_at(s->deadline);
  s->timer.async_wait([s](const asio::error_code& ec) {
    s->armed = false;
    if (ec || s->stopped || !s->reading) return;
    if (std::chrono::steady_clock::now() < s->deadline) return arm(s);
    s->expired = true;
    if (auto conn = s->conn.lock()) conn->interrupt_read();
  });
}

void SilenceWatch::read_until(std::chrono::steady_clock::time_point deadline) {
  s_->deadline = deadline;
  s_->reading = true;
  s_->expired = false;
  if (!s_->armed) arm(s_);
}

bool SilenceWatch::read_done() {
  s_->reading = false;
  return s_->expired;
}

}  // namespace corvane
