// The receiving side of file transfers: every file message that reaches this
// computer. An offered file is written into a hidden partial file in the download
// folder (".{name}.{id hex}.part", created exclusively), checked chunk by chunk and
// at the end (order, size, SHA-256), and only then moved to a free final name; it
// never replaces an existing file. A transfer that fails a check is cancelled and its
// partial file deleted. A verified file that cannot be moved to its final name is
// kept where it is, named in the log, and the transfer fails for the sender with the
// cause. Each partial file is recorded (partial_records.hpp) until its transfer ends,
// so that the next start removes those a killed receiver left, and only those.
// Answers to this computer's own transfers are logged. Open transfers are limited
// per connection and in total. Log target "corvane::files".
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "corvane/core/transfer.hpp"
#include "corvane/proto/message.hpp"
#include "services/files/kept_transfers.hpp"
#include "services/files/partial_records.hpp"
#include "services/files/transfer_files.hpp"

namespace corvane {

// Transfers one connection may have open at once, and all connections together:
// each holds a descriptor and a partial file. A further offer is refused.
inline constexpr std::size_t MAX_INCOMING_PER_CONNECTION = 32;
inline constexpr std::size_t MAX_INCOMING_TOTAL = 128;

// The open incoming transfers of a role, all connections together.
struct IncomingCount {
  std::atomic<std::size_t> open{0};
};

// One open transfer's place in its role's IncomingCount, given back with it.
class IncomingSlot {
 public:
  IncomingSlot() = default;
  explicit IncomingSlot(std::shared_ptr<IncomingCount> count) : count_(std::move(count)) { ++count_->open; }
  IncomingSlot(IncomingSlot&& o) noexcept = default;
  IncomingSlot& operator=(IncomingSlot&& o) noexcept {
    if (this != &o) {
      release();
      count_ = std::move(o.count_);
    }
    return *this;
  }
  ~IncomingSlot() { release(); }

 private:
  void release() {
    if (count_) --count_->open;
    count_.reset();
  }
  std::shared_ptr<IncomingCount> count_;
};

struct IncomingTransfer {
  std::filesystem::path partial_path;
  PartialFile partial_file;
  std::string final_name;  // the offered name after sanitize_file_name
  FileReceiver receiver;
  IncomingSlot slot;
  // Goes once the partial file is deleted or verified.
  PartialRecord record;
};

// The receiving state of one connection (or of the client's session with its
// server): transfer ids are those of that peer only.
struct TransferContext {
  // Where received files go; empty when no download folder could be found.
  std::filesystem::path download_dir;
  // Where the partial files are recorded (partial_records.hpp); empty: nowhere.
  std::filesystem::path partial_records;
  // [files] enabled: false refuses every offer.
  bool enabled = true;
  // This computer's name, for the refusal reason.
  std::string self_name;
  std::unordered_map<std::uint64_t, IncomingTransfer> incoming_transfers;
  // The transfers stored whole, until their probes ask.
  KeptTransfers kept;
  // Shared by every connection of the role.
  std::shared_ptr<IncomingCount> all_incoming = std::make_shared<IncomingCount>();

  TransferContext() = default;
  TransferContext(TransferContext&&) = default;
  TransferContext& operator=(TransferContext&&) = default;
  // The partial files of unfinished transfers go with it.
  ~TransferContext();
};

// Handles one file-transfer message (kinds FileOffer to FileCancel); returns the
// reply for the peer it came from (FileAccept, FileReject or FileCancel), if any.
// Blocks for the file work: call it from a task of its own.
std::optional<Message> handle_file_message(const Message& message, TransferContext& ctx);

// Ends transfer `id`, if there is one: closes and deletes its partial file.
void drop_transfer(TransferContext& ctx, std::uint64_t id);

// The reasons of an offer refused because too many transfers are open: from this
// peer, or on this computer altogether.
std::string too_many_from_peer_reason(const std::string& self_name);
std::string too_many_reason(const std::string& self_name);

// Removes the partial files that an earlier run recorded in `records` and did not
// finish (remove_unfinished_partial_files), logging each: at a role's start.
void remove_partial_files_of_earlier_runs(const std::filesystem::path& records);

// The reason of a transfer whose verified file could not be given its final name.
std::string not_stored_reason(const std::string& self_name, const std::string& name, const std::string& cause);

// The answer to a delivery probe for a transfer that `self_name` did not store whole.
std::string not_known_reason(const std::string& self_name);

// The reason of a refused offer while receiving is switched off.
std::string files_disabled_reason(const std::string& self_name);

}  // namespace corvane
