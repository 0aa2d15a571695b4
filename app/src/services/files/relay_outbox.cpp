/*
 * Passes messages on to one destination's queue through a waiting list and a single coroutine that
 * empties it. put appends under mu_ and starts pump when none is running; pump takes one message
 * at a time, releases the lock and waits for room in the queue. When a wait runs out, the
 * transfers with waiting file messages are cancelled and stalled_ makes put refuse more until a
 * send succeeds. Cancels meant for the sending client are collected under the lock and handed to
 * tell_sender_ after it is released.
 */
#include "services/files/relay_outbox.hpp"

#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <fmt/format.h>

namespace corvane {
namespace {

bool is_answer(const Message& m) {
  return std::holds_alternative<msg::FileAccept>(m) || std::holds_alternative<msg::FileReject>(m) ||
         std::holds_alternative<msg::FileCancel>(m);
}

std::string lost_answer_reason(const std::string& to) {
  return fmt::format("an earlier answer to '{}' could not be passed on", to);
}

}  // namespace

// The first caller wins and its reason stays. Flag and reason change under one lock, so a thread
// that sees cancelled set and then calls why() gets the reason, not an empty text.
bool RelayState::cancel(std::string why) {
  std::lock_guard lk(mu_);
  if (cancelled.exchange(true)) return false;
  why_ = std::move(why);
  return true;
}

std::string RelayState::why() const {
  std::lock_guard lk(mu_);
  return why_;
}

std::string stalled_reason(const std::string& stuck) {
  return fmt::format("transfer cancelled: '{}' stopped reading", stuck);
}

RelayOutbox::RelayOutbox(asio::any_io_executor ex, std::string to_name, Sender<Message> queue,
                         Clock::duration wait_limit, std::function<void(Message)> tell_sender)
    : ex_(std::move(ex)),
      to_name_(std::move(to_name)),
      queue_(std::move(queue)),
      wait_limit_(wait_limit),
      tell_sender_(std::move(tell_sender)) {}

void RelayOutbox::put(Item item) {
  std::vector<Message> tell;
  bool start = false;
  {
    std::lock_guard lk(mu_);
    if ((item.state && item.state->cancelled) || queue_.is_closed()) return;
    if (is_answer(item.message)) {
      item.credit.give_back();
      const std::uint64_t id = file_transfer_id(item.message);
      // answers_lost_ is never reset, so from the first loss on each probe refusal goes out as a
      // cancel.
      if (answers_lost_ && item.probe && std::holds_alternative<msg::FileReject>(item.message))
        item.message = msg::FileCancel{id, lost_answer_reason(to_name_)};
      if (waiting_.size() >= MAX_WAITING_ANSWERS) {
        // Lost: the transfer it answers ends, and its sender, when it took the file,
        // frees its place.
        answers_lost_ = true;
        const std::string why = stalled_reason(to_name_);
        if (item.state) item.state->cancel(why);
        if (std::holds_alternative<msg::FileAccept>(item.message)) tell.emplace_back(msg::FileCancel{id, why});
      } else {
        waiting_.push_back(std::move(item));
        start = true;
      }
    } else if (stalled_) {
      // While stalled, a file message is not queued; it ends its transfer here.
      cancel_locked(item.state, file_transfer_id(item.message), tell);
    } else {
      waiting_.push_back(std::move(item));
      start = true;
    }
    // Deciding and setting pumping_ under the same lock keeps two puts at once from starting two
    // pumps, which could reorder messages.
    start = start && !pumping_;
    if (start) pumping_ = true;
  }
  for (Message& m : tell) tell_sender_(std::move(m));
  // The shared pointer keeps the outbox alive while the coroutine runs, so the outbox must itself
  // be owned by a shared_ptr.
  if (start) asio::co_spawn(ex_, pump(shared_from_this()), asio::detached);
}

void RelayOutbox::cancel_locked(const std::shared_ptr<RelayState>& state, std::uint64_t id,
                                std::vector<Message>& tell) {
  const std::string why = stalled_reason(to_name_);
  // Several waiting messages of one transfer lead here one after another; only the first gets past
  // this line, so each side is sent one cancel.
  if (!state || !state->cancel(why)) return;
  tell.emplace_back(msg::FileCancel{id, why});
  // The destination hears of it once it reads again, after what it was sent of it.
  waiting_.push_back(Item{msg::FileCancel{id, why}, nullptr, {}, false});
}

// With offer 7, accept 3, chunk 7 and chunk 9 waiting, accept 3, cancel 7 and cancel 9 remain, and
// `tell` gains cancels for 7 and 9. The file messages leave waiting_ first because cancel_locked
// appends to it.
void RelayOutbox::stalled_locked(std::vector<Message>& tell) {
  stalled_ = true;
  std::vector<Item> data;
  std::deque<Item> answers;
  for (Item& item : waiting_) {
    if (is_answer(item.message))
      answers.push_back(std::move(item));
    else
      data.push_back(std::move(item));
  }
  waiting_ = std::move(answers);
  for (const Item& item : data) cancel_locked(item.state, file_transfer_id(item.message), tell);
}

asio::awaitable<void> RelayOutbox::pump(std::shared_ptr<RelayOutbox> self) {
  for (;;) {
    std::optional<Item> item;
    {
      std::lock_guard lk(self->mu_);
      // File messages of transfers cancelled while they waited are dropped here; answers are kept
      // even when their transfer is cancelled.
      while (!self->waiting_.empty() && !is_answer(self->waiting_.front().message) &&
             self->waiting_.front().state && self->waiting_.front().state->cancelled)
        self->waiting_.pop_front();
      if (self->waiting_.empty()) {
        // Cleared under the lock that found the list empty: a put that comes later sees it and
        // starts a new pump, so no message is left lying.
        self->pumping_ = false;
        co_return;
      }
      item.emplace(std::move(self->waiting_.front()));
      self->waiting_.pop_front();
    }
    std::vector<Message> tell;
    SendStatus status = SendStatus::Ok;
    // The limit runs anew for each message, from when it is taken off the list, not from put.
    const auto deadline = Clock::now() + self->wait_limit_;
    if (is_answer(item->message)) {
      // An answer waits for as long as the destination's connection lasts; past the
      // wait limit the destination counts as stalled meanwhile.
      Message copy = item->message;
      // Sends a copy, because the original is needed for the second send if this one runs out of
      // time.
      status = co_await self->queue_.send_until(std::move(copy), deadline);
      if (status == SendStatus::Full) {
        {
          std::lock_guard lk(self->mu_);
          self->stalled_locked(tell);
        }
        for (Message& m : tell) self->tell_sender_(std::move(m));
        status = co_await self->queue_.send(std::move(item->message)) ? SendStatus::Ok : SendStatus::Closed;
      }
    } else {
      // Noted before the end message can reach the destination, so that the
      // destination never has it while the route still looks unfinished.
      const bool end = std::holds_alternative<msg::FileEnd>(item->message);
      const std::uint64_t id = file_transfer_id(item->message);
      if (end) item->state->end_handed_on = Clock::now().time_since_epoch().count();
      // Named: GCC 12 mishandles temporaries handed to co_await.
      Message message = std::move(item->message);
      status = co_await self->queue_.send_until(std::move(message), deadline);
      // The end message did not get into the queue, so the time noted before the send is taken
      // back.
      if (end && status != SendStatus::Ok) item->state->end_handed_on = 0;
      if (status == SendStatus::Full) {
        {
          std::lock_guard lk(self->mu_);
          // This item has already left waiting_, so stalled_locked would not find it; its transfer
          // is cancelled separately.
          self->cancel_locked(item->state, id, tell);
          self->stalled_locked(tell);
        }
        for (Message& m : tell) self->tell_sender_(std::move(m));
      }
    }
    item.reset();  // its credit goes back
    std::lock_guard lk(self->mu_);
    // Any send that succeeds, even an answer's long wait, ends the stall. After Closed the list is
    // emptied, so the next pass ends the pump.
    if (status == SendStatus::Ok) {
      self->stalled_ = false;
    } else if (status == SendStatus::Closed) {
      // The destination is gone: its leaving ends the routes through it.
      self->waiting_.clear();
    }
  }
}

}  // namespace corvane
