// The file messages of one connection, handled in arrival order by a task of their
// own, so that the role's loop (input, clipboard, heartbeats) never waits for file
// work or for a slow peer. A message is either received here (handle_file_message
// with the connection's own TransferContext; the reply goes back on the
// connection's file queue) or, on the server, relayed to another client's file
// queue through a RelayOutbox, which the lane never waits for: a client that stops
// reading holds up only what goes to it (relay_outbox.hpp). Every wait for room in
// the lane's own peer's file queue is bounded. Answers and cancels are never dropped
// while their connection lasts, and what the lane sends one peer arrives in the
// lane's order: the delivery probe (delivery_probe.hpp) relies on it.
// An incoming transfer whose sender sends nothing of it for the idle limit is
// cancelled, its partial file deleted and its place freed.
// When the lane ends (its connection is gone), unfinished incoming transfers are
// dropped with their partial files, and this computer's own transfers to that peer
// fail with "channel closed" (unless the role told them why the connection ended).
// When the process stops (transfer_shutdown.hpp), the lane ends its incoming
// transfers and tells the peer.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <asio/any_io_executor.hpp>
#include <asio/steady_timer.hpp>

#include "corvane/core/channel.hpp"
#include "corvane/proto/message.hpp"
#include "services/files/file_budget.hpp"
#include "services/files/file_receiver.hpp"
#include "services/files/outgoing_transfers.hpp"
#include "services/files/relay_outbox.hpp"
#include "services/files/transfer_limits.hpp"

namespace corvane {

struct LaneItem {
  // Where a relayed message goes.
  struct Relay {
    std::string to_name;
    Sender<Message> to_files;
    std::shared_ptr<RelayState> state;
    // The route is a delivery probe's.
    bool probe = false;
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
  // Set: look for incoming transfers that have been idle for too long.
  bool sweep = false;
};

struct LaneSetup {
  // The connection's peer: the key its answers to our own transfers come under.
  std::string peer;
  // Its file queue: replies go there.
  Sender<Message> replies;
  TransferContext transfers;
  std::shared_ptr<OutgoingTransfers> outgoing;
  std::chrono::steady_clock::duration wait_limit = FILE_QUEUE_WAIT_LIMIT;
  std::chrono::steady_clock::duration idle_limit = INCOMING_IDLE_LIMIT;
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
  // Ends the lane's idle sweep when the last copy of the lane goes.
  struct SweepEnd {
    SweepEnd(asio::any_io_executor ex, std::shared_ptr<asio::steady_timer> timer)
        : ex(std::move(ex)), timer(std::move(timer)) {}
    SweepEnd(const SweepEnd&) = delete;
    SweepEnd& operator=(const SweepEnd&) = delete;
    ~SweepEnd();
    asio::any_io_executor ex;
    std::shared_ptr<asio::steady_timer> timer;
  };
  std::shared_ptr<Sender<LaneItem>> items_;
  std::shared_ptr<SweepEnd> sweep_;
};

// The reason of an incoming transfer cancelled after `idle_limit` without a message.
std::string idle_reason(std::chrono::steady_clock::duration idle_limit);

}  // namespace corvane
