#include "services/files/outgoing_transfers.hpp"

#include <variant>
#include <vector>

#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include "corvane/core/log_text.hpp"

namespace corvane {

TransferWatch::TransferWatch(std::shared_ptr<OutgoingTransfers> owner, std::string peer, std::uint64_t id,
                             asio::any_io_executor ex, bool probe)
    : owner_(std::move(owner)), peer_(std::move(peer)), id_(id), probe_(probe), waker_(std::move(ex)) {}

TransferWatch::~TransferWatch() { owner_->untrack(peer_, id_, this); }

bool TransferWatch::accepted() const {
  std::lock_guard lk(mu_);
  return accepted_;
}

std::optional<std::string> TransferWatch::failure() const {
  std::lock_guard lk(mu_);
  if (refused_) return refused_;
  if (cancelled_) return cancelled_;
  return gone_;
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
  waker_.notify();
}

void TransferWatch::refuse(std::string reason) {
  {
    std::lock_guard lk(mu_);
    if (!refused_) refused_ = std::move(reason);
  }
  waker_.notify();
}

void TransferWatch::cancel(std::string reason) {
  {
    std::lock_guard lk(mu_);
    if (!cancelled_) cancelled_ = std::move(reason);
  }
  waker_.notify();
}

void TransferWatch::lose(std::string reason) {
  {
    std::lock_guard lk(mu_);
    if (!gone_) gone_ = std::move(reason);
  }
  waker_.notify();
}

asio::awaitable<void> TransferWatch::wait_until(std::chrono::steady_clock::time_point deadline) {
  using namespace asio::experimental::awaitable_operators;
  asio::steady_timer timer(co_await asio::this_coro::executor, deadline);
  co_await (waker_.wait() || timer.async_wait(asio::use_awaitable));
}

std::shared_ptr<TransferWatch> OutgoingTransfers::track(std::string peer, std::uint64_t id,
                                                        asio::any_io_executor ex, bool probe) {
  auto watch = std::make_shared<TransferWatch>(shared_from_this(), peer, id, std::move(ex), probe);
  std::lock_guard lk(mu_);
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
  auto it = watches_.find({peer, id});
  if (it == watches_.end()) return Answered::Nothing;
  if (refused)
    it->second->refuse(loggable(refused->reason));
  else if (cancelled)
    it->second->cancel(loggable(cancelled->reason));
  else
    it->second->accept();
  return it->second->probe_ ? Answered::Probe : Answered::Transfer;
}

void OutgoingTransfers::peer_gone(const std::string& peer, const std::string& reason) {
  std::lock_guard lk(mu_);
  for (auto it = watches_.lower_bound({peer, 0}); it != watches_.end() && it->first.first == peer; ++it)
    it->second->lose(reason);
}

void OutgoingTransfers::untrack(const std::string& peer, std::uint64_t id, const TransferWatch* watch) {
  std::lock_guard lk(mu_);
  auto it = watches_.find({peer, id});
  if (it != watches_.end() && it->second == watch) watches_.erase(it);
}

}  // namespace corvane
