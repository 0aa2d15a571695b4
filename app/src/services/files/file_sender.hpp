// The sending side of a file transfer: an offer, the file's bytes in chunks of at
// most FILE_SEND_CHUNK_SIZE, and an end message with the SHA-256 of everything
// sent, all through one connection's file queue (waiting for room), then a delivery
// probe (delivery_probe.hpp). A send task answers its control request only once the
// outcome is known:
// - success when the receiver accepted the offer and refused the probe with no
//   cancel before it: the file is whole under its final name;
// - success too, when the receiver is the connection's own peer (no relay in
//   between) and accepted the offer, once its TCP has acknowledged every byte up to
//   the end message and then DELIVERY_QUIET passed, or its connection ended, with no
//   cancel: for a peer that does not answer the probe;
// - the receiver's rejection or cancel reason when it failed (the send then stops),
//   with the receiver's name before it unless the reason names a computer itself;
// - why the connection ended, when it ended first, as the role tells it ("channel
//   closed" when nothing else is known);
// - a stall, when the connection took none of the file's messages for the stall
//   limit: "'{}' stopped taking the file (no progress for {} s)";
// - when neither can be known (the connection ended after the end message, a
//   relayed destination gave no answer in time), an error that says the file was
//   sent but not confirmed.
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
#include "corvane/net/tls_connection.hpp"
#include "corvane/proto/message.hpp"
#include "services/control/control_request.hpp"
#include "services/files/outgoing_transfers.hpp"
#include "services/files/transfer_limits.hpp"

namespace corvane {

// The most a FileChunk's frame adds to its data: the length prefix, the kind, the
// transfer's number, the offset and the data's length.
inline constexpr std::size_t FILE_CHUNK_FRAME_OVERHEAD = 32;

// The size of the chunks this sender cuts (receivers take any size up to
// FILE_CHUNK_SIZE). Small enough that input behind a chunk on the connection waits
// little even on a slow link (32 KiB take 2.6 ms at 100 Mbit/s, a quarter of that at
// 1 Gbit/s; 256 KiB took 21 ms), large enough that the per-message work stays small
// beside hashing and writing the bytes. A chunk's frame fills two TLS records
// exactly: with 32 KiB of data its last few bytes took a third record.
inline constexpr std::size_t FILE_SEND_CHUNK_SIZE = 2 * TLS_RECORD_PLAINTEXT - FILE_CHUNK_FRAME_OVERHEAD;
static_assert(FILE_SEND_CHUNK_SIZE <= FILE_CHUNK_SIZE);

// A direct peer that stays quiet this long after its TCP acknowledged everything up
// to the end message took the file (a failed final check would have been
// cancelled by then).
inline constexpr std::chrono::seconds DELIVERY_QUIET{2};
// After its queue closed, how long a send waits to learn from the role why the
// connection ended before it says "channel closed".
inline constexpr std::chrono::seconds CONNECTION_END_WAIT{10};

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
  // After the end message: how long the answers may take at least.
  std::chrono::steady_clock::duration answer_limit = OFFER_ANSWER_LIMIT;
  // The connection, when the receiver is its peer (no relay in between): then the
  // peer's TCP acknowledgements count too (see send_request_task).
  std::weak_ptr<TlsConnection> direct = {};
  // The send fails when the connection takes none of its messages for this long.
  std::chrono::steady_clock::duration stall_limit = SEND_STALL_LIMIT;
  // After the queue closed: how long to wait for the connection's end reason.
  std::chrono::steady_clock::duration end_reason_wait = CONNECTION_END_WAIT;
};

// Sends the file and answers the request: "sent {} bytes to {}" or the error's own
// message ("opening {}", "channel closed", a system error, the receiver's reason,
// why the connection ended, stalled_text, "no answer to the offer from {}", or
// unconfirmed_text).
asio::awaitable<void> send_request_task(SendJob job);

// The error of a file that was sent whole but whose arrival was not confirmed.
std::string unconfirmed_text(std::uint64_t size, const std::string& label, const std::string& why);

// The error of a send whose connection took nothing of it for `limit`.
std::string stalled_text(const std::string& label, std::chrono::steady_clock::duration limit);

// What the sender says of the receiver's refusal and cancel reasons: the receiver's
// name before the reason, unless the reason names a computer itself (in quotes).
std::string refused_text(const std::string& label, const std::string& reason);
std::string cancelled_text(const std::string& label, const std::string& reason);

}  // namespace corvane
