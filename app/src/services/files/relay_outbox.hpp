// What the server relays from one client's connection to another client, in the
// order the first client sent it, without the first client ever waiting for the
// second. The file lane of the sending connection hands each message over at once;
// the outbox puts them into the destination's file queue, waiting for room there on
// its own task. So a client that stops reading holds up only what goes to it:
// - A file message (offer, chunk, end, probe) keeps its share of the sending
//   connection's FileBudget until it is in the destination's queue, so that a
//   sender goes no faster than its destination takes. When the destination takes
//   nothing for the wait limit, the transfer is cancelled both ways: the sending
//   client hears of it at once, the destination once it reads again. From then on
//   further file messages for the destination end their transfers at once, until it
//   takes something again.
// - An answer (FileAccept, FileReject, FileCancel) gives its share back at once and
//   waits, in order, for as long as the destination's connection lasts (a client
//   that stops reading is dropped, see server/slow_consumers.hpp). Past
//   MAX_WAITING_ANSWERS waiting answers one is lost: the transfer it answers ends
//   (the sending client is told when it had accepted the file), and no later probe
//   refusal to that destination passes for a confirmation.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "corvane/core/channel.hpp"
#include "corvane/proto/message.hpp"
#include "services/files/file_budget.hpp"

namespace corvane {

// Answers waiting for room in one destination's file queue, per sending connection.
inline constexpr std::size_t MAX_WAITING_ANSWERS = 1024;

// One relayed transfer, as the server's loop and the outbox that relays it share it.
struct RelayState {
  std::atomic<bool> cancelled{false};
  // When the outbox handed the transfer's end message to the destination's file
  // queue (steady clock ticks; 0: not yet).
  std::atomic<std::int64_t> end_handed_on{0};

  // Cancels the transfer with `why`; false when it was cancelled already.
  bool cancel(std::string why);
  // Why it was cancelled.
  std::string why() const;

 private:
  mutable std::mutex mu_;
  std::string why_;
};

// The reason of a relayed transfer cancelled because `stuck` took nothing in time.
std::string stalled_reason(const std::string& stuck);

class RelayOutbox : public std::enable_shared_from_this<RelayOutbox> {
 public:
  using Clock = std::chrono::steady_clock;

  struct Item {
    Message message;
    std::shared_ptr<RelayState> state;
    // A file message's share of its connection's budget (answers give theirs back).
    FileCredit credit;
    // The answer is to a delivery probe.
    bool probe = false;
  };

  // `tell_sender(m)` gives a message to the client whose connection this outbox
  // relays from (a FileCancel of one of its transfers); it must not wait.
  RelayOutbox(asio::any_io_executor ex, std::string to_name, Sender<Message> queue, Clock::duration wait_limit,
              std::function<void(Message)> tell_sender);

  // The destination's connection is gone.
  bool closed() const { return queue_.is_closed(); }

  // Hands one message over; never waits. A message of a cancelled transfer is dropped.
  void put(Item item);

 private:
  static asio::awaitable<void> pump(std::shared_ptr<RelayOutbox> self);
  // The destination took nothing in time: every file message waiting goes, its
  // transfer cancelled. Under mu_; what the sending client is to hear goes to `tell`.
  void stalled_locked(std::vector<Message>& tell);
  // Cancels relayed transfer `id` (`state`), once. Under mu_, as above.
  void cancel_locked(const std::shared_ptr<RelayState>& state, std::uint64_t id, std::vector<Message>& tell);

  asio::any_io_executor ex_;
  std::string to_name_;
  Sender<Message> queue_;
  Clock::duration wait_limit_;
  std::function<void(Message)> tell_sender_;

  std::mutex mu_;
  std::deque<Item> waiting_;
  bool pumping_ = false;
  // The destination took nothing in time, and nothing since.
  bool stalled_ = false;
  // An answer was lost: no probe refusal may pass any more.
  bool answers_lost_ = false;
};

}  // namespace corvane
