// The one queue type of the program: multi-producer, single-consumer, FIFO,
// bounded (or unbounded with capacity 0), usable from plain threads (blocking
// calls) and from Asio coroutines (awaitable calls). The receiver learns when
// the last sender is gone: it then drains what is left and sees the end
// ("closed and drained"). When the receiver is gone, every send fails.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

namespace corvane {

// An auto-reset event for coroutines: notify() sets it (without waiting), wait()
// completes once it is set and clears it. Several channels may share one waker
// so that a single consumer can wait for whichever of them becomes ready.
class Waker {
 public:
  explicit Waker(asio::any_io_executor ex) : signal_(std::move(ex), 1) {}
  void notify() { signal_.try_send(asio::error_code{}, 0); }
  asio::awaitable<void> wait() {
    co_await signal_.async_receive(asio::use_awaitable);
  }
  asio::any_io_executor executor() { return signal_.get_executor(); }

 private:
  asio::experimental::concurrent_channel<void(asio::error_code, int)> signal_;  // the int is unused (Asio 1.22 cannot take a bare error signature)
};

enum class SendStatus { Ok, Full, Closed };

namespace detail {

template <typename T>
struct ChannelState {
  std::mutex mu;
  std::condition_variable cv_recv;   // data arrived or senders gone
  std::condition_variable cv_space;  // room freed or receiver gone
  std::deque<T> items;
  std::size_t capacity = 0;  // 0: unbounded
  std::size_t senders = 0;
  bool receiver_alive = true;
  std::shared_ptr<Waker> recv_waker;   // async receiver's wake-up
  std::shared_ptr<Waker> space_waker;  // async senders' wake-up

  bool full() const { return capacity != 0 && items.size() >= capacity; }
  void wake_receiver() {
    cv_recv.notify_all();
    if (recv_waker) recv_waker->notify();
  }
  void wake_senders() {
    cv_space.notify_all();
    if (space_waker) space_waker->notify();
  }
};

}  // namespace detail

template <typename T>
class Sender {
 public:
  Sender() = default;
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> s) : s_(std::move(s)) { attach(); }
  Sender(const Sender& o) : s_(o.s_) { attach(); }
  Sender(Sender&& o) noexcept : s_(std::move(o.s_)) {}
  Sender& operator=(Sender o) noexcept {
    std::swap(s_, o.s_);
    return *this;
  }
  ~Sender() { reset(); }

  explicit operator bool() const { return s_ != nullptr; }

  // Drops this handle; the receiver sees the end once every handle is gone.
  void reset() {
    if (!s_) return;
    {
      std::lock_guard lk(s_->mu);
      // Once the receiver is gone there is nobody to wake (and its executor may be too).
      if (--s_->senders == 0 && s_->receiver_alive) s_->wake_receiver();
    }
    s_.reset();
  }

  // Never waits.
  SendStatus try_send(T value) {
    if (!s_) return SendStatus::Closed;
    std::lock_guard lk(s_->mu);
    if (!s_->receiver_alive) return SendStatus::Closed;
    if (s_->full()) return SendStatus::Full;
    s_->items.push_back(std::move(value));
    s_->wake_receiver();
    return SendStatus::Ok;
  }

  // Never waits: `edit(items, room)` sees the queued items under the channel's lock
  // and may remove, replace or reorder them, and add one when `room` is true (the
  // channel is not full). It returns Ok or Full as try_send would; the receiver is
  // woken when anything is queued. Closed when the receiver is gone.
  template <typename Edit>
  SendStatus try_edit(Edit&& edit) {
    if (!s_) return SendStatus::Closed;
    std::lock_guard lk(s_->mu);
    if (!s_->receiver_alive) return SendStatus::Closed;
    const std::size_t before = s_->items.size();
    const SendStatus status = edit(s_->items, !s_->full());
    if (!s_->items.empty()) s_->wake_receiver();
    if (s_->items.size() < before) s_->wake_senders();
    return status;
  }

  // Blocks the calling thread while the channel is full. False when the receiver is gone.
  bool send_blocking(T value) {
    if (!s_) return false;
    std::unique_lock lk(s_->mu);
    s_->cv_space.wait(lk, [&] { return !s_->receiver_alive || !s_->full(); });
    if (!s_->receiver_alive) return false;
    s_->items.push_back(std::move(value));
    s_->wake_receiver();
    return true;
  }

  // Waits (suspending the coroutine) while the channel is full. False when the receiver is gone.
  // Needs a channel made with an executor.
  asio::awaitable<bool> send(T value) {
    if (!s_) co_return false;
    for (;;) {
      {
        std::lock_guard lk(s_->mu);
        if (!s_->receiver_alive) {
          s_->space_waker->notify();  // let the next waiting sender see it too
          co_return false;
        }
        if (!s_->full()) {
          s_->items.push_back(std::move(value));
          s_->wake_receiver();
          // Another waiting sender may fit as well.
          if (!s_->full() && s_->space_waker) s_->space_waker->notify();
          co_return true;
        }
      }
      co_await s_->space_waker->wait();
    }
  }

  // Waits while the channel is full, but not past `deadline`: Ok when the value went
  // in, Full when the deadline passed first (the value is dropped), Closed when the
  // receiver is gone. Needs a channel made with an executor.
  asio::awaitable<SendStatus> send_until(T value, std::chrono::steady_clock::time_point deadline) {
    using namespace asio::experimental::awaitable_operators;
    if (!s_) co_return SendStatus::Closed;
    asio::steady_timer timer(s_->space_waker->executor(), deadline);
    for (bool last_try = false;; ) {
      {
        std::lock_guard lk(s_->mu);
        if (!s_->receiver_alive) {
          s_->space_waker->notify();
          co_return SendStatus::Closed;
        }
        if (!s_->full()) {
          s_->items.push_back(std::move(value));
          s_->wake_receiver();
          if (!s_->full()) s_->space_waker->notify();
          co_return SendStatus::Ok;
        }
        if (last_try) {
          // The wake-up this sender may have taken belongs to the next one.
          s_->space_waker->notify();
          co_return SendStatus::Full;
        }
      }
      auto woke = co_await (s_->space_waker->wait() || timer.async_wait(asio::use_awaitable));
      last_try = woke.index() == 1;
    }
  }

  bool is_closed() const {
    if (!s_) return true;
    std::lock_guard lk(s_->mu);
    return !s_->receiver_alive;
  }

 private:
  void attach() {
    if (!s_) return;
    std::lock_guard lk(s_->mu);
    ++s_->senders;
  }
  std::shared_ptr<detail::ChannelState<T>> s_;
};

// What a non-waiting receive found.
enum class RecvStatus { Item, Empty, Closed };

template <typename T>
class Receiver {
 public:
  Receiver() = default;
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> s) : s_(std::move(s)) {}
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  Receiver(Receiver&& o) noexcept : s_(std::move(o.s_)) {}
  Receiver& operator=(Receiver&& o) noexcept {
    if (this != &o) {
      close();
      s_ = std::move(o.s_);
    }
    return *this;
  }
  ~Receiver() { close(); }

  explicit operator bool() const { return s_ != nullptr; }

  // Drops the receiving end: queued items are discarded and every send fails from now on.
  void close() {
    if (!s_) return;
    {
      std::lock_guard lk(s_->mu);
      s_->receiver_alive = false;
      s_->items.clear();
      s_->wake_senders();
    }
    s_.reset();
  }

  // Never waits. Closed means every sender is gone and nothing is left.
  RecvStatus try_recv(std::optional<T>& out) {
    if (!s_) return RecvStatus::Closed;
    std::lock_guard lk(s_->mu);
    if (!s_->items.empty()) {
      out.emplace(std::move(s_->items.front()));
      s_->items.pop_front();
      s_->wake_senders();
      return RecvStatus::Item;
    }
    return s_->senders == 0 ? RecvStatus::Closed : RecvStatus::Empty;
  }

  // Blocks the calling thread; nullopt once the channel is closed and drained.
  std::optional<T> recv_blocking() {
    if (!s_) return std::nullopt;
    std::unique_lock lk(s_->mu);
    s_->cv_recv.wait(lk, [&] { return !s_->items.empty() || s_->senders == 0; });
    if (s_->items.empty()) return std::nullopt;
    std::optional<T> out(std::move(s_->items.front()));
    s_->items.pop_front();
    s_->wake_senders();
    return out;
  }

  // Blocks the calling thread for at most `limit`: Item, Closed (every sender gone and
  // nothing left) or Empty when the time ran out.
  template <typename Rep, typename Period>
  RecvStatus recv_for(std::optional<T>& out, std::chrono::duration<Rep, Period> limit) {
    if (!s_) return RecvStatus::Closed;
    std::unique_lock lk(s_->mu);
    if (!s_->cv_recv.wait_for(lk, limit, [&] { return !s_->items.empty() || s_->senders == 0; }))
      return RecvStatus::Empty;
    if (s_->items.empty()) return RecvStatus::Closed;
    out.emplace(std::move(s_->items.front()));
    s_->items.pop_front();
    s_->wake_senders();
    return RecvStatus::Item;
  }

  // Suspends the coroutine; nullopt once the channel is closed and drained.
  asio::awaitable<std::optional<T>> recv() {
    for (;;) {
      std::optional<T> out;
      switch (try_recv(out)) {
        case RecvStatus::Item: co_return out;
        case RecvStatus::Closed: co_return std::nullopt;
        case RecvStatus::Empty: break;
      }
      co_await s_->recv_waker->wait();
    }
  }

  std::size_t size() const {
    if (!s_) return 0;
    std::lock_guard lk(s_->mu);
    return s_->items.size();
  }

 private:
  std::shared_ptr<detail::ChannelState<T>> s_;
};

template <typename T>
struct ChannelPair {
  Sender<T> tx;
  Receiver<T> rx;
};

// A channel for plain threads only (blocking and non-waiting calls).
template <typename T>
ChannelPair<T> make_channel(std::size_t capacity) {
  auto s = std::make_shared<detail::ChannelState<T>>();
  s->capacity = capacity;
  return {Sender<T>(s), Receiver<T>(s)};
}

// A channel whose ends may also wait as coroutines on `ex`. `recv_waker` may be
// shared with other channels read by the same consumer.
template <typename T>
ChannelPair<T> make_channel(std::size_t capacity, asio::any_io_executor ex,
                            std::shared_ptr<Waker> recv_waker = nullptr) {
  auto s = std::make_shared<detail::ChannelState<T>>();
  s->capacity = capacity;
  s->recv_waker = recv_waker ? std::move(recv_waker) : std::make_shared<Waker>(ex);
  s->space_waker = std::make_shared<Waker>(ex);
  return {Sender<T>(s), Receiver<T>(s)};
}

}  // namespace corvane
