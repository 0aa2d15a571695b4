// The sending side of a file transfer: an offer, the file's bytes in chunks of at
// most 256 KiB, and an end message with the SHA-256 of everything sent, all through
// one connection's file queue (waiting for room). A send task answers its control
// request only once the outcome is known: success when the receiver accepted the
// offer and no cancel came back within 2 s of the end message; the receiver's
// rejection or cancel reason otherwise (the send then stops).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "corvane/core/channel.hpp"
#include "corvane/core/error.hpp"
#include "corvane/proto/message.hpp"
#include "services/control/control_request.hpp"
#include "services/files/outgoing_transfers.hpp"

namespace corvane {

// A cancel within this time after the end message still counts as a failure.
inline constexpr std::chrono::seconds DELIVERY_QUIET{2};
// How long after the end message an answer to the offer may take.
inline constexpr std::chrono::seconds OFFER_ANSWER_LIMIT{10};

// (Unix time in ns, wrapped) XOR ((counter << 48) OR pid).
std::uint64_t make_transfer_id(std::uint64_t unix_ns, std::uint64_t counter, std::uint32_t pid);
// make_transfer_id with the clock, a process-wide counter and this process's id.
std::uint64_t new_transfer_id();

// The name a file is offered under: the path's last component, with U+FFFD for each
// part that is not valid Unicode, or "file" when it has none.
std::string offered_name(const std::filesystem::path& path);

// What one send request needs.
struct SendJob {
  std::filesystem::path path;
  Caller caller;
  // The offer's destination (the client's choice); absent for a file the peer keeps.
  std::optional<std::string> to;
  // The connection's file queue.
  Sender<Message> files;
  // Where the answers arrive, and the peer they come from.
  std::shared_ptr<OutgoingTransfers> outgoing;
  std::string peer;
  // The destination as the success text names it.
  std::string label;
  Sender<ControlReply> reply;
  // After the end message: how long a cancel still counts, how long an answer may take.
  std::chrono::steady_clock::duration quiet = DELIVERY_QUIET;
  std::chrono::steady_clock::duration answer_limit = OFFER_ANSWER_LIMIT;
};

// Sends the file and answers the request: "sent {} bytes to {}" or the error's own
// message ("opening {}", "channel closed", a system error, the receiver's reason).
asio::awaitable<void> send_request_task(SendJob job);

}  // namespace corvane
