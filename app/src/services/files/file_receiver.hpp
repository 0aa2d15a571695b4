// The receiving side of file transfers: every file message that reaches this
// computer. An offered file is written into a hidden partial file in the download
// folder (".{name}.{id hex}.part", created exclusively), checked chunk by chunk and
// at the end (order, size, SHA-256), and only then moved to a free final name; it
// never replaces an existing file. A transfer that fails a check is cancelled and its
// partial file deleted. Answers to this computer's own transfers are logged.
// Log target "corvane::files".
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>

#include "corvane/core/transfer.hpp"
#include "corvane/proto/message.hpp"
#include "services/files/transfer_files.hpp"

namespace corvane {

struct IncomingTransfer {
  std::filesystem::path partial_path;
  PartialFile partial_file;
  std::string final_name;  // the offered name after sanitize_file_name
  FileReceiver receiver;
};

// The receiving state of one connection (or of the client's session with its
// server): transfer ids are those of that peer only.
struct TransferContext {
  // Where received files go; empty when no download folder could be found.
  std::filesystem::path download_dir;
  // [files] enabled: false refuses every offer.
  bool enabled = true;
  // This computer's name, for the refusal reason.
  std::string self_name;
  std::unordered_map<std::uint64_t, IncomingTransfer> incoming_transfers;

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

// The reason of a refused offer while receiving is switched off.
std::string files_disabled_reason(const std::string& self_name);

}  // namespace corvane
