// The file messages of one connection, handled in arrival order by a task of their
// own, so that the role's loop (input, clipboard, heartbeats) never waits for file
// work or for a slow peer. A message is either received here (handle_file_message
// with the connection's own TransferContext; the reply goes back on the
// connection's file queue) or, on the server, relayed to another client's file
// queue. Every wait for room in a file queue is bounded: a relay target that takes
// nothing for that long has its transfer cancelled with FileCancel both ways (the
// target's once it reads again). Answers and cancels are never dropped while their
// connection lasts, and what the lane sends one peer arrives in the lane's order:
// the delivery probe (delivery_probe.hpp) relies on it.
// When the lane ends (its connection is gone), unfinished incoming transfers are
// dropped with their partial files, and this computer's own transfers to that peer
// fail with "channel closed". When the process stops (transfer_shutdown.hpp), the
// lane ends its incoming transfers and tells the peer.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <asio/any_io_executor.hpp>

#include "corvane/core/channel.hpp"
#include "corvane/proto/message.hpp"
#include "services/files/file_budget.hpp"
#include "services/files/file_receiver.hpp"
#include "services/files/outgoing_transfers.hpp"

namespace corvane {

// The longest wait for room in a peer's file queue.
inline constexpr std::chrono::seconds FILE_QUEUE_WAIT_LIMIT{10};

// One relayed transfer, as the server's loop and the lane that relays it share it.
struct RelayState {
  std::atomic<bool> cancelled{false};
  // When the lane handed the transfer's end message to the destination's file queue
  // (steady clock ticks; 0: not yet).
  std::atomic<std::int64_t> end_handed_on{0};
};

struct LaneItem {
  // Where a relayed message goes.
  struct Relay {
    std::string to_name;
    Sender<Message> to_files;
    std::shared_ptr<RelayState> state;
  };

  Message message;
  // Set: pass the message on instead of receiving it here.
  std::optional<Relay> relay;
  FileCredit credit;
  // Set: answer the message's sender with this instead of handling the message.
  std::optional<Message> answer_instead = std::nullopt;
  // Set: the process stops. End every incoming transfer of the lane, telling the
  // peer; set true once the cancels have left the lane's file queue (or in vain).
  std::shared_ptr<std::atomic<bool>> ending = nullptr;
};

struct LaneSetup {
  // The connection's peer: the key its answers to our own transfers come under.
  std::string peer;
  // Its file queue: replies go there.
  Sender<Message> replies;
  TransferContext transfers;
  std::shared_ptr<OutgoingTransfers> outgoing;
  std::chrono::steady_clock::duration wait_limit = FILE_QUEUE_WAIT_LIMIT;
};

class FileLane {
 public:
  FileLane() = default;
  // Starts the lane's task on `ex`.
  FileLane(asio::any_io_executor ex, LaneSetup setup);

  // Queues one message; never waits (the connection's FileBudget bounds the queue).
  void push(LaneItem item);
  explicit operator bool() const { return items_ && *items_; }

 private:
  std::shared_ptr<Sender<LaneItem>> items_;
};

// The reason of a relayed transfer cancelled because `stuck` took nothing in time.
std::string stalled_reason(const std::string& stuck);

}  // namespace corvane
