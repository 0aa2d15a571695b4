#include "corvane/net/read_deadline.hpp"

#include <mutex>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/error.hpp>
#include <asio/steady_timer.hpp>

namespace corvane {

// Shared with the timer's handler and the waker's watcher, which may outlive the
// deadline; `mu` guards every field and the timer (the reading coroutine may run
// on another thread than the connection's strand, where both of them run).
struct ReadDeadline::State {
  std::mutex mu;
  asio::steady_timer timer;
  std::weak_ptr<TlsConnection> conn;
  std::shared_ptr<Waker> wake;
  Clock::time_point deadline = NONE;
  Clock::time_point armed_at = NONE;
  bool armed = false;
  bool reading = false;
  bool expired = false;
  bool stopped = false;

  State(const std::shared_ptr<TlsConnection>& c, std::shared_ptr<Waker> w)
      : timer(c->strand()), conn(c), wake(std::move(w)) {}

  static void arm(const std::shared_ptr<State>& s);
  // A read starts that may wait until `until`.
  static void start_read(const std::shared_ptr<State>& s, Clock::time_point until);
  // The read has returned: true when the deadline ended it.
  bool end_read();
  // Ends the read in progress, or the next one, each time `waker` is notified,
  // until the deadline ends.
  static asio::awaitable<void> watch_wake(std::shared_ptr<State> s, std::shared_ptr<Waker> waker);
};

// The timer goes off at the earliest deadline set since it was armed; a read
// whose deadline has moved later sets it again from there. Called with `mu` held.
void ReadDeadline::State::arm(const std::shared_ptr<State>& s) {
  s->armed = true;
  s->armed_at = s->deadline;
  s->timer.expires_at(s->deadline);  // a wait still pending ends with operation_aborted
  s->timer.async_wait([s](const asio::error_code& ec) {
    if (ec) return;  // set again, or the deadline ended
    std::shared_ptr<TlsConnection> conn;
    {
      std::lock_guard lock(s->mu);
      s->armed = false;
      if (s->stopped || !s->reading || s->deadline == NONE) return;
      if (Clock::now() < s->deadline) return arm(s);
      s->expired = true;
      conn = s->conn.lock();
    }
    if (conn) conn->interrupt_read();
  });
}

void ReadDeadline::State::start_read(const std::shared_ptr<State>& s, Clock::time_point until) {
  std::lock_guard lock(s->mu);
  s->deadline = until;
  s->reading = true;
  s->expired = false;
  if (until != NONE && (!s->armed || until < s->armed_at)) arm(s);
}

bool ReadDeadline::State::end_read() {
  std::lock_guard lock(mu);
  reading = false;
  return expired;
}

asio::awaitable<void> ReadDeadline::State::watch_wake(std::shared_ptr<State> s, std::shared_ptr<Waker> waker) {
  for (;;) {
    co_await waker->wait();
    std::shared_ptr<TlsConnection> connection;
    {
      std::lock_guard lock(s->mu);
      if (s->stopped) co_return;
      connection = s->conn.lock();
    }
    if (!connection) co_return;
    connection->interrupt_read();
  }
}

namespace {

TimedRead timed(ReadOutcome got) {
  if (!got) return TimedRead{TimedRead::Ending::Failed, std::nullopt, std::move(got.error())};
  if (!*got) return TimedRead{TimedRead::Ending::Closed, std::nullopt, std::nullopt};
  return TimedRead{TimedRead::Ending::Message, std::move(*got), std::nullopt};
}

}  // namespace

ReadOutcome TimedRead::outcome() && {
  switch (ending) {
    case Ending::Message:
      return ReadOutcome(std::move(message));
    case Ending::Closed:
      return ReadOutcome(std::nullopt);
    case Ending::Failed:
      return std::unexpected(std::move(*error));
    default:  // an interrupted read
      return std::unexpected(NetError::io(asio::error::operation_aborted));
  }
}

ReadDeadline::ReadDeadline(FramedReader& reader, std::shared_ptr<Waker> wake)
    : reader_(reader), s_(std::make_shared<State>(reader.connection(), wake)) {
  if (wake) asio::co_spawn(reader.connection()->strand(), State::watch_wake(s_, std::move(wake)), asio::detached);
}

ReadDeadline::~ReadDeadline() {
  std::shared_ptr<Waker> wake;
  {
    std::lock_guard lock(s_->mu);
    s_->stopped = true;
    s_->timer.cancel();
    wake = s_->wake;
  }
  if (wake) wake->notify();  // the watcher ends
}

asio::awaitable<TimedRead> ReadDeadline::read(Clock::time_point deadline) {
  for (;;) {
    State::start_read(s_, deadline);
    ReadOutcome got = co_await reader_.read_frame();
    const bool expired = s_->end_read();
    if (!read_interrupted(got)) co_return timed(std::move(got));
    if (expired) co_return TimedRead{TimedRead::Ending::Expired, std::nullopt, std::nullopt};
    if (s_->wake) co_return TimedRead{TimedRead::Ending::Woken, std::nullopt, std::nullopt};
    // Without a waker, only a deadline that fell due as the last read returned
    // interrupts a read: this one goes on.
  }
}

asio::awaitable<TimedRead> read_frame_within(FramedReader& reader, std::chrono::steady_clock::duration limit) {
  ReadDeadline deadline(reader);
  TimedRead got = co_await deadline.read(std::chrono::steady_clock::now() + limit);
  co_return got;
}

}  // namespace corvane
