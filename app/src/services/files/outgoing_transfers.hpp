// This computer's own outgoing transfers and the answers their receivers send back
// (FileAccept, FileReject, FileCancel). A send task tracks its transfer and waits
// here for the verdict; the receiving side of the connection hands the answers in.
// Thread-safe; shared by a role's send tasks and its file lanes.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "corvane/core/channel.hpp"
#include "corvane/proto/message.hpp"

namespace corvane {

class OutgoingTransfers;

// The answers to one transfer, for the task that sends it.
class TransferWatch {
 public:
  TransferWatch(std::shared_ptr<OutgoingTransfers> owner, std::string peer, std::uint64_t id,
                asio::any_io_executor ex, bool probe = false);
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
  // Returns when an answer arrives or `deadline` passes.
  asio::awaitable<void> wait_until(std::chrono::steady_clock::time_point deadline);

 private:
  friend class OutgoingTransfers;
  void accept();
  void refuse(std::string reason);
  void cancel(std::string reason);
  void lose(std::string reason);

  std::shared_ptr<OutgoingTransfers> owner_;
  std::string peer_;
  std::uint64_t id_;
  bool probe_;
  mutable std::mutex mu_;
  bool accepted_ = false;
  std::optional<std::string> refused_, cancelled_, gone_;
  Waker waker_;
};

class OutgoingTransfers : public std::enable_shared_from_this<OutgoingTransfers> {
 public:
  // Tracks transfer `id` to `peer` (the client's name on the server; any one name
  // on the client, whose only peer is the server) until the watch is dropped.
  std::shared_ptr<TransferWatch> track(std::string peer, std::uint64_t id, asio::any_io_executor ex,
                                       bool probe = false);

  // Hands an answer from `peer` to the transfer or delivery probe it is for.
  enum class Answered { Nothing, Transfer, Probe };
  Answered answer(const std::string& peer, const Message& message);

  // Fails every transfer to `peer` with `reason`: its connection is gone.
  void peer_gone(const std::string& peer, const std::string& reason);

 private:
  friend class TransferWatch;
  void untrack(const std::string& peer, std::uint64_t id, const TransferWatch* watch);

  std::mutex mu_;
  std::map<std::pair<std::string, std::uint64_t>, TransferWatch*> watches_;
};

}  // namespace corvane
