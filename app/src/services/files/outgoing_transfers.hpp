// This computer's own outgoing transfers and the answers their receivers send back
// (FileAccept, FileReject, FileCancel). A send task tracks its transfer and waits
// here for the verdict; the receiving side of the connection hands the answers in.
// The answer to a delivery probe that comes after its send task has given up
// waiting is still known for one: the probes are ours, their answers no news.
// Thread-safe; shared by a role's send tasks and its file lanes.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "corvane/core/channel.hpp"
#include "corvane/proto/message.hpp"

namespace corvane {

// Probes whose send task ended before their answer came, remembered at most.
inline constexpr std::size_t MAX_UNANSWERED_PROBES = 1024;

class OutgoingTransfers;

// The answers to one transfer, for the task that sends it.
class TransferWatch {
 public:
  TransferWatch(std::shared_ptr<OutgoingTransfers> owner, std::string peer, std::uint64_t id,
                std::shared_ptr<Waker> waker, bool probe = false);
  ~TransferWatch();
  TransferWatch(const TransferWatch&) = delete;
  TransferWatch& operator=(const TransferWatch&) = delete;

  // The receiver took the offer.
  bool accepted() const;
  // Why the transfer failed: the receiver refused or cancelled it (its reason), or
  // the connection is gone.
  std::optional<std::string> failure() const;
  // The receiver's refusal (FileReject) and cancel (FileCancel), each with its reason.
  std::optional<std::string> refused() const;
  std::optional<std::string> cancelled() const;
  // Why the connection ended, when it did before an answer.
  std::optional<std::string> gone() const;
  // The peer has refused or cancelled a probe on this connection (so far).
  bool peer_answers_probes() const;
  // Returns when an answer arrives (for this watch, or another that shares its
  // waker) or `deadline` passes.
  asio::awaitable<void> wait_until(std::chrono::steady_clock::time_point deadline);

 private:
  friend class OutgoingTransfers;
  void accept();
  void refuse(std::string reason);
  void cancel(std::string reason);
  void lose(std::string reason);
  void answers_probes();

  std::shared_ptr<OutgoingTransfers> owner_;
  std::string peer_;
  std::uint64_t id_;
  bool probe_;
  mutable std::mutex mu_;
  bool accepted_ = false;
  bool answers_probes_ = false;
  std::optional<std::string> refused_, cancelled_, gone_;
  std::shared_ptr<Waker> waker_;
};

class OutgoingTransfers : public std::enable_shared_from_this<OutgoingTransfers> {
 public:
  // Tracks transfer `id` to `peer` (the client's name on the server; any one name
  // on the client, whose only peer is the server) until the watch is dropped.
  // Watches tracked with the same `waker` wake together, so that one task waits
  // for whichever is answered first (one wait: no race of several waits).
  std::shared_ptr<TransferWatch> track(std::string peer, std::uint64_t id, asio::any_io_executor ex, bool probe = false,
                                       std::shared_ptr<Waker> waker = nullptr);

  // Hands an answer from `peer` to the transfer or delivery probe it is for.
  enum class Answered { Nothing, Transfer, Probe };
  Answered answer(const std::string& peer, const Message& message);

  // True the first time for `peer`: a greeting probe is to be queued to it.
  bool first_greeting(const std::string& peer);
  // Fails every transfer to `peer` with `reason`: its connection is gone (and
  // forgets what it learnt of that peer). The first reason given for a transfer is
  // the one it keeps.
  void peer_gone(const std::string& peer, const std::string& reason);

 private:
  friend class TransferWatch;
  void untrack(const std::string& peer, std::uint64_t id, const TransferWatch* watch);

  mutable std::mutex mu_;
  std::map<std::pair<std::string, std::uint64_t>, TransferWatch*> watches_;
  std::set<std::string> greeted_, answering_;
  // Probes given up on, oldest first.
  std::set<std::pair<std::string, std::uint64_t>> unanswered_probes_;
  std::deque<std::pair<std::string, std::uint64_t>> unanswered_order_;
};

}  // namespace corvane
