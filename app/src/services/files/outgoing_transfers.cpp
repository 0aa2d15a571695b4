/*
 * Routes the receivers' answers to the send tasks waiting for them. A task gets a TransferWatch
 * from track; answer or peer_gone later finds it by peer and id, records the outcome in it and
 * notifies its waker, and the task then reads the outcome back. The map holds plain pointers, so a
 * watch's destructor removes its entry under the owner's lock before the memory goes. The owner's
 * mutex is taken before a watch's, so a watch must not call its owner while holding its own.
 */
#include "services/files/outgoing_transfers.hpp"

#include <variant>
#include <vector>

#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include "corvane/core/log_text.hpp"
#include "services/files/delivery_probe.hpp"

namespace corvane {

TransferWatch::TransferWatch(std::shared_ptr<OutgoingTransfers> owner, std::string peer, std::uint64_t id,
                             std::shared_ptr<Waker> waker, bool probe)
    : owner_(std::move(owner)), peer_(std::move(peer)), id_(id), probe_(probe), waker_(std::move(waker)) {}

TransferWatch::~TransferWatch() { owner_->untrack(peer_, id_, this); }

bool TransferWatch::accepted() const {
  std::lock_guard lk(mu_);
  return accepted_;
}

// Reads the three under one lock, in order of precedence: a transfer refused before its connection
// ended still reports the refusal.
std::optional<std::string> TransferWatch::failure() const {
  std::lock_guard lk(mu_);
  if (refused_) return refused_;
  if (cancelled_) return cancelled_;
  return gone_;
}

bool TransferWatch::peer_answers_probes() const {
  std::lock_guard lk(mu_);
  return answers_probes_;
}

void TransferWatch::answers_probes() {
  {
    std::lock_guard lk(mu_);
    answers_probes_ = true;
  }
  // The lock is released first, so a woken task can read the watch without blocking on the
  // notifier.
  waker_->notify();
}

std::optional<std::string> TransferWatch::refused() const {
  std::lock_guard lk(mu_);
  return refused_;
}

std::optional<std::string> TransferWatch::cancelled() const {
  std::lock_guard lk(mu_);
  return cancelled_;
}

std::optional<std::string> TransferWatch::gone() const {
  std::lock_guard lk(mu_);
  return gone_;
}

void TransferWatch::accept() {
  {
    std::lock_guard lk(mu_);
    accepted_ = true;
  }
  waker_->notify();
}

void TransferWatch::refuse(std::string reason) {
  {
    std::lock_guard lk(mu_);
    if (!refused_) refused_ = std::move(reason);
  }
  waker_->notify();
}

void TransferWatch::cancel(std::string reason) {
  {
    std::lock_guard lk(mu_);
    if (!cancelled_) cancelled_ = std::move(reason);
  }
  waker_->notify();
}

void TransferWatch::lose(std::string reason) {
  {
    std::lock_guard lk(mu_);
    if (!gone_) gone_ = std::move(reason);
  }
  waker_->notify();
}

// Gives no sign of which side ended the wait, so callers check the watch and the clock again.
asio::awaitable<void> TransferWatch::wait_until(std::chrono::steady_clock::time_point deadline) {
  using namespace asio::experimental::awaitable_operators;
  asio::steady_timer timer(co_await asio::this_coro::executor, deadline);
  co_await (waker_->wait() || timer.async_wait(asio::use_awaitable));
}

std::shared_ptr<TransferWatch> OutgoingTransfers::track(std::string peer, std::uint64_t id, asio::any_io_executor ex,
                                                        bool probe, std::shared_ptr<Waker> waker) {
  if (!waker) waker = std::make_shared<Waker>(std::move(ex));
  auto watch = std::make_shared<TransferWatch>(shared_from_this(), peer, id, std::move(waker), probe);
  std::lock_guard lk(mu_);
  // Set without the watch's own lock, since no other thread can reach it before it is in the map.
  // Without this, a peer already known to answer would look silent to a new transfer.
  if (answering_.contains(peer)) watch->answers_probes_ = true;
  watches_[{std::move(peer), id}] = watch.get();
  return watch;
}

OutgoingTransfers::Answered OutgoingTransfers::answer(const std::string& peer, const Message& message) {
  std::uint64_t id = 0;
  const msg::FileReject* refused = std::get_if<msg::FileReject>(&message);
  const msg::FileCancel* cancelled = std::get_if<msg::FileCancel>(&message);
  if (const auto* a = std::get_if<msg::FileAccept>(&message)) {
    id = a->id;
  } else if (refused) {
    id = refused->id;
  } else if (cancelled) {
    id = cancelled->id;
  } else {
    return Answered::Nothing;
  }
  std::lock_guard lk(mu_);
  auto learnt = [&] {
    if (!answering_.insert(peer).second) return;
    // Keys sort by peer, then id: with a/5, a/9 and b/2 held, the scan for a starts at a/5 and
    // stops at b/2.
    for (auto w = watches_.lower_bound({peer, 0}); w != watches_.end() && w->first.first == peer; ++w)
      w->second->answers_probes();
  };
  if (id == GREETING_ID) {
    if (refused || cancelled) learnt();
    return greeted_.contains(peer) ? Answered::Probe : Answered::Nothing;
  }
  auto it = watches_.find({peer, id});
  if (it == watches_.end()) {
    // A probe whose sender stopped waiting for it.
    if (unanswered_probes_.erase({peer, id}) > 0) return Answered::Probe;
    return Answered::Nothing;
  }
  if (it->second->probe_ && (refused || cancelled)) learnt();
  if (refused)
    it->second->refuse(loggable(refused->reason));
  else if (cancelled)
    it->second->cancel(loggable(cancelled->reason));
  else
    it->second->accept();
  return it->second->probe_ ? Answered::Probe : Answered::Transfer;
}

bool OutgoingTransfers::first_greeting(const std::string& peer) {
  std::lock_guard lk(mu_);
  // Marks the peer in the same step, so of two sends starting together only one gets true.
  return greeted_.insert(peer).second;
}

void OutgoingTransfers::peer_gone(const std::string& peer, const std::string& reason) {
  std::lock_guard lk(mu_);
  greeted_.erase(peer);
  answering_.erase(peer);
  for (auto it = watches_.lower_bound({peer, 0}); it != watches_.end() && it->first.first == peer; ++it)
    it->second->lose(reason);
}

void OutgoingTransfers::untrack(const std::string& peer, std::uint64_t id, const TransferWatch* watch) {
  std::lock_guard lk(mu_);
  auto it = watches_.find({peer, id});
  // A later track with the same key replaces the pointer; the older watch must then leave the
  // newer entry alone.
  if (it == watches_.end() || it->second != watch) return;
  watches_.erase(it);
  // Only a probe dropped with no refusal, cancel or loss is remembered, so that its late answer is
  // recognised.
  if (!watch->probe_ || watch->refused() || watch->cancelled() || watch->gone()) return;
  if (!unanswered_probes_.insert({peer, id}).second) return;
  unanswered_order_.emplace_back(peer, id);
  while (unanswered_order_.size() > MAX_UNANSWERED_PROBES) {
    unanswered_probes_.erase(unanswered_order_.front());
    unanswered_order_.pop_front();
  }
}

}  // namespace corvane
