// The one queue type of the program: multi-producer, single-consumer, FIFO,
// bounded (or unbounded with capacity 0), usable from plain threads (blocking
// calls) and from Asio coroutines (awaitable calls). The receiver learns when
// the last sender is gone: it then drains what is left and sees the end
// ("closed and drained"). When the receiver is gone, every send fails.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/bind_executor.hpp>
#include <asio/execution.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace corvane {

// Where a coroutine woken by Waker::notify resumes.
enum class Wake {
  // Through its executor like any posted work: an idle runtime thread takes it at
  // once, so the waking and the woken task run side by side.
  Post,
  // Called on a runtime thread, the woken coroutine runs next on that same thread,
  // as soon as the calling task yields, and no other thread is woken for it. For a
  // hand-off whose latency matters more than running both sides at once: a wake-up
  // of an idle thread can cost more than the work it takes over. Called elsewhere,
  // the same as Post.
  AfterThisTask,
};

namespace detail {

// Set on a thread while Waker::notify resumes a waiter with Wake::AfterThisTask.
inline thread_local bool wake_after_this_task = false;

// The executor through which a Waker's waiter is resumed: the waiting coroutine's
// own, with the resumption posted or, while wake_after_this_task is set, deferred.
class WakeExecutor {
 public:
  explicit WakeExecutor(asio::any_io_executor inner) : inner_(std::move(inner)) {}

  template <typename F>
  void execute(F&& f) const {
    auto never = asio::require(inner_, asio::execution::blocking.never);
    if (wake_after_this_task) {
      asio::execution::execute(asio::prefer(never, asio::execution::relationship.continuation), std::forward<F>(f));
    } else {
      asio::execution::execute(never, std::forward<F>(f));
    }
  }
  WakeExecutor require(asio::execution::blocking_t::never_t) const { return *this; }
  static constexpr asio::execution::blocking_t query(asio::execution::blocking_t) noexcept {
    return asio::execution::blocking.never;
  }
  asio::execution_context& query(asio::execution::context_t) const noexcept {
    return asio::query(inner_, asio::execution::context);
  }
  bool operator==(const WakeExecutor& other) const noexcept { return inner_ == other.inner_; }
  bool operator!=(const WakeExecutor& other) const noexcept { return inner_ != other.inner_; }

 private:
  asio::any_io_executor inner_;
};

}  // namespace detail

// An auto-reset event for coroutines: notify() sets it (without waiting), wait()
// completes once it is set and clears it. Several channels may share one waker
// so that a single consumer can wait for whichever of them becomes ready.
class Waker {
 public:
  explicit Waker(asio::any_io_executor ex) : signal_(std::move(ex), 1) {}
  void notify(Wake how = Wake::Post) {
    if (how == Wake::Post) {
      signal_.try_send(asio::error_code{}, 0);
      return;
    }
    // A waiting coroutine is resumed from inside try_send, through its WakeExecutor.
    struct Flag {
      Flag() { detail::wake_after_this_task = true; }
      ~Flag() { detail::wake_after_this_task = false; }
    } flag;
    signal_.try_send(asio::error_code{}, 0);
  }
  asio::awaitable<void> wait() {
    const asio::any_io_executor ex = co_await asio::this_coro::executor;
    co_await signal_.async_receive(asio::bind_executor(detail::WakeExecutor(ex), asio::use_awaitable));
  }
  asio::any_io_executor executor() { return signal_.get_executor(); }

 private:
  asio::experimental::concurrent_channel<void(asio::error_code, int)>
      signal_;  // the int is unused (Asio 1.22 cannot take a bare error signature)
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
  std::uint64_t taken = 0;             // items the receiver has taken so far
  std::shared_ptr<Waker> recv_waker;   // async receiver's wake-up
  Wake recv_wake = Wake::Post;         // how a send resumes it
  std::shared_ptr<Waker> space_waker;  // async senders' wake-up

  bool full() const { return capacity != 0 && items.size() >= capacity; }
  void wake_receiver() {
    cv_recv.notify_all();
    if (recv_waker) recv_waker->notify(recv_wake);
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
      std::shared_ptr<Waker> space;  // kept here: the receiver drops the channel's when it goes
      {
        std::lock_guard lk(s_->mu);
        if (!s_->receiver_alive) co_return false;
        if (!s_->full()) {
          s_->items.push_back(std::move(value));
          s_->wake_receiver();
          // Another waiting sender may fit as well.
          if (!s_->full() && s_->space_waker) s_->space_waker->notify();
          co_return true;
        }
        space = s_->space_waker;
      }
      co_await space->wait();
      if (is_closed()) {
        space->notify();  // let the next waiting sender see it too
        co_return false;
      }
    }
  }

  // Waits while the channel is full, but not past `deadline`: Ok when the value went
  // in, Full when the deadline passed first (the value is dropped), Closed when the
  // receiver is gone. Needs a channel made with an executor.
  asio::awaitable<SendStatus> send_until(T value, std::chrono::steady_clock::time_point deadline) {
    co_return co_await send_until_kept(value, deadline);
  }

  // As send_until, but `value` is moved from only when it goes in: after Full or
  // Closed the caller still has it.
  asio::awaitable<SendStatus> send_until_kept(T& value, std::chrono::steady_clock::time_point deadline) {
    using namespace asio::experimental::awaitable_operators;
    if (!s_) co_return SendStatus::Closed;
    std::shared_ptr<Waker> space;  // kept here: the receiver drops the channel's when it goes
    {
      std::lock_guard lk(s_->mu);
      if (!s_->receiver_alive) co_return SendStatus::Closed;
      space = s_->space_waker;
    }
    // Made only when the value has to wait: most sends find room at once.
    std::optional<asio::steady_timer> timer;
    for (bool last_try = false;;) {
      {
        std::lock_guard lk(s_->mu);
        if (!s_->receiver_alive) {
          space->notify();
          co_return SendStatus::Closed;
        }
        if (!s_->full()) {
          s_->items.push_back(std::move(value));
          s_->wake_receiver();
          if (!s_->full()) space->notify();
          co_return SendStatus::Ok;
        }
        if (last_try) {
          // The wake-up this sender may have taken belongs to the next one.
          space->notify();
          co_return SendStatus::Full;
        }
      }
      if (!timer) timer.emplace(space->executor(), deadline);
      auto woke = co_await (space->wait() || timer->async_wait(asio::use_awaitable));
      last_try = woke.index() == 1;
    }
  }

  bool is_closed() const {
    if (!s_) return true;
    std::lock_guard lk(s_->mu);
    return !s_->receiver_alive;
  }

  // Items waiting for the receiver.
  std::size_t queued() const {
    if (!s_) return 0;
    std::lock_guard lk(s_->mu);
    return s_->items.size();
  }

  // How many items the receiver has taken so far, and how many it will have taken
  // once it took everything queued now: an item sent before mark() has been taken
  // when taken() reaches that mark.
  std::uint64_t taken() const {
    if (!s_) return 0;
    std::lock_guard lk(s_->mu);
    return s_->taken;
  }
  std::uint64_t mark() const {
    if (!s_) return 0;
    std::lock_guard lk(s_->mu);
    return s_->taken + s_->items.size();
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
  // The wakers go with it, here on the receiver's side: a sender on another thread may
  // hold the channel's last reference until after the wakers' executor is gone.
  void close() {
    if (!s_) return;
    std::shared_ptr<Waker> recv_waker, space_waker;
    {
      std::lock_guard lk(s_->mu);
      s_->receiver_alive = false;
      s_->items.clear();
      s_->wake_senders();
      recv_waker = std::move(s_->recv_waker);
      space_waker = std::move(s_->space_waker);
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
      ++s_->taken;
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
    ++s_->taken;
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
    ++s_->taken;
    s_->wake_senders();
    return RecvStatus::Item;
  }

  // Suspends the coroutine; nullopt once the channel is closed and drained.
  asio::awaitable<std::optional<T>> recv() {
    for (;;) {
      std::optional<T> out;
      switch (try_recv(out)) {
        case RecvStatus::Item:
          co_return out;
        case RecvStatus::Closed:
          co_return std::nullopt;
        case RecvStatus::Empty:
          break;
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
// shared with other channels read by the same consumer; `recv_wake` is how a send
// resumes a receiver that waits.
template <typename T>
ChannelPair<T> make_channel(std::size_t capacity, asio::any_io_executor ex, std::shared_ptr<Waker> recv_waker = nullptr,
                            Wake recv_wake = Wake::Post) {
  auto s = std::make_shared<detail::ChannelState<T>>();
  s->capacity = capacity;
  s->recv_wake = recv_wake;
  s->recv_waker = recv_waker ? std::move(recv_waker) : std::make_shared<Waker>(ex);
  s->space_waker = std::make_shared<Waker>(ex);
  return {Sender<T>(s), Receiver<T>(s)};
}

}  // namespace corvane
