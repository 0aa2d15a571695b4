/*
 * Carries each incoming transfer from offer to stored file, keeping its state in the context's map
 * under the transfer id. An accepted offer opens a partial file and adds the entry; chunks are
 * checked and appended; the end message takes the entry out, verifies the data and moves the file
 * to its final name. A transfer noted as kept at that point is what a later delivery probe is
 * answered from. Every failure ends the transfer and returns one reply, and messages for an id
 * without an entry get none. Messages of one context have to be handled one after another, since
 * only the total count is atomic.
 */
#include "services/files/file_receiver.hpp"

#include <span>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "corvane/core/log.hpp"
#include "corvane/core/log_text.hpp"
#include "corvane/core/path_text.hpp"
#include "corvane/host/os_error.hpp"
#include "services/files/delivery_probe.hpp"

namespace corvane {
namespace {

std::shared_ptr<spdlog::logger> files_log() { return logger_for("corvane::files"); }

// Failures are ignored because the callers already have their answer to send, and a file that is
// already gone is no error. The overload with an error code also keeps the destructor below from
// throwing for a failed delete.
void remove_quietly(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

Message reject(std::uint64_t id, std::string reason) { return msg::FileReject{id, std::move(reason)}; }
Message cancel(std::uint64_t id, std::string reason) { return msg::FileCancel{id, std::move(reason)}; }

// A probe asks whether the transfer it follows is here: refused as every receiver
// refuses an offer without a name when it is (and for the greeting, which follows
// no transfer), "not known" otherwise.
Message on_probe(const msg::FileOffer& probe, TransferContext& ctx) {
  // Flipping the top bit again gives back the transfer's id: the probe of transfer 5 has id 2^63 +
  // 5, which turns into 5 here. The greeting is tested first because it stands for no transfer.
  if (probe.id == GREETING_ID || ctx.kept.take(probed_transfer(probe.id)))
    return reject(probe.id, TransferError::unsafe_name().message());
  return cancel(probe.id, not_known_reason(ctx.self_name));
}

std::optional<Message> on_offer(const msg::FileOffer& offer, TransferContext& ctx) {
  // Comes before every other check: a probe has to be answered from the kept transfers even when
  // receiving is off, and its empty name must not reach the name check.
  if (is_delivery_probe(offer)) return on_probe(offer, ctx);
  // The id now stands for a new transfer. An earlier success under it would otherwise confirm this
  // one, even if it is refused below or fails later.
  ctx.kept.forget(offer.id);
  if (!ctx.enabled) return reject(offer.id, files_disabled_reason(ctx.self_name));
  auto name = sanitize_file_name(offer.name);
  if (!name) return reject(offer.id, name.error().message());
  if (ctx.download_dir.empty()) return reject(offer.id, "no download folder");
  // An offer with the id of a transfer in progress starts that transfer again.
  drop_transfer(ctx, offer.id);
  // Counted after the drop above, so a restart does not compete with itself: with 32 open,
  // offering one of them again finds 31 and passes.
  if (ctx.incoming_transfers.size() >= MAX_INCOMING_PER_CONNECTION)
    return reject(offer.id, too_many_from_peer_reason(ctx.self_name));
  if (ctx.all_incoming->open.load() >= MAX_INCOMING_TOTAL) return reject(offer.id, too_many_reason(ctx.self_name));
  std::error_code ec;
  // An existing folder is no error here, so a download folder deleted between two transfers is
  // simply made again.
  std::filesystem::create_directories(ctx.download_dir, ec);
  if (ec) return reject(offer.id, os_error_text(ec));
  const std::filesystem::path partial = ctx.download_dir / path_from_utf8(partial_file_name(*name, offer.id));
  // The name holds the transfer id, so a restart needs the same partial name again; the drop above
  // has already removed the old file that would make exclusive creation fail.
  auto file = PartialFile::create(partial);
  if (!file) return reject(offer.id, os_error_text(file.error()));
  PartialRecord record;
  if (!ctx.partial_records.empty()) {
    // Noted before any data arrives, so that a stop at any later point finds the file on record. A
    // failed note does not refuse the offer: the transfer goes on with an empty record.
    auto noted = PartialRecord::note(ctx.partial_records, partial, file->identity());
    if (noted)
      record = std::move(*noted);
    else
      files_log()->warn(
          "could not record the partial file {} in {} ({}); if this program stops before the "
          "transfer ends, the file stays",
          loggable_quoted(display_path(partial), LOG_PATH_MAX_BYTES), display_path(ctx.partial_records),
          os_error_text(noted.error()));
  }
  // The slot raises the role's total only here, so none of the refusals above has a count to give
  // back.
  ctx.incoming_transfers.insert_or_assign(
      offer.id, IncomingTransfer{partial, std::move(*file), std::move(*name), FileReceiver(offer.size),
                                 IncomingSlot(ctx.all_incoming), std::move(record)});
  return msg::FileAccept{offer.id};
}

std::optional<Message> on_chunk(const msg::FileChunk& chunk, TransferContext& ctx) {
  auto it = ctx.incoming_transfers.find(chunk.id);
  // Chunks may still be on their way after a refusal or a cancel, as the sender does not wait for
  // the accept. They are passed over without a second answer.
  if (it == ctx.incoming_transfers.end()) return std::nullopt;
  const std::span<const std::uint8_t> data(chunk.data);
  // Checked before writing, so a chunk that fails the check never reaches the partial file.
  if (auto checked = it->second.receiver.write(chunk.offset, data); !checked) {
    drop_transfer(ctx, chunk.id);
    return cancel(chunk.id, checked.error().message());
  }
  if (auto ec = it->second.partial_file.write_all(data)) {
    drop_transfer(ctx, chunk.id);
    return cancel(chunk.id, os_error_text(ec));
  }
  return std::nullopt;
}

std::optional<Message> on_end(const msg::FileEnd& end, TransferContext& ctx) {
  auto it = ctx.incoming_transfers.find(end.id);
  if (it == ctx.incoming_transfers.end()) return std::nullopt;
  // Taken out of the map first, so every return below ends the transfer and frees its place when
  // the local goes. The move empties the entry's slot, so erasing the entry does not lower the
  // count a second time.
  IncomingTransfer transfer = std::move(it->second);
  ctx.incoming_transfers.erase(it);
  if (auto finished = transfer.receiver.finish(end.sha256); !finished) {
    (void)transfer.partial_file.close();
    remove_quietly(transfer.partial_path);
    return cancel(end.id, finished.error().message());
  }
  // Verified: from here on no cleanup may take the file, not even while it is
  // closed and unlocked before its move.
  transfer.record.forget();
  if (auto ec = transfer.partial_file.close()) {
    remove_quietly(transfer.partial_path);
    return cancel(end.id, os_error_text(ec));
  }
  auto moved = move_to_free_name(transfer.partial_path, ctx.download_dir, transfer.final_name);
  if (moved) {
    // Noted only once the file has its final name. After a failed move the id stays unknown, so
    // the probe is answered with a cancel too.
    ctx.kept.note(end.id);
    files_log()->info("received {}", loggable_quoted(display_path(*moved), LOG_PATH_MAX_BYTES));
    return std::nullopt;
  }
  // The data is whole: it stays under the partial name, and the sender learns that
  // the file was not stored.
  const std::string cause = os_error_text(moved.error());
  files_log()->warn("rename failed: {}; the received file is kept as {}", cause,
                    loggable_quoted(display_path(transfer.partial_path), LOG_PATH_MAX_BYTES));
  return cancel(end.id, not_stored_reason(ctx.self_name, transfer.final_name, cause));
}

}  // namespace

// What is still in the map was never verified, because the end message takes its entry out before
// checking it. The slots are given back after this body, when the map itself is destroyed.
TransferContext::~TransferContext() {
  for (auto& [id, transfer] : incoming_transfers) {
    (void)transfer.partial_file.close();
    remove_quietly(transfer.partial_path);
  }
}

std::string too_many_from_peer_reason(const std::string& self_name) {
  return fmt::format("'{}' is already receiving {} files from this computer; send it again when one is done", self_name,
                     MAX_INCOMING_PER_CONNECTION);
}

std::string too_many_reason(const std::string& self_name) {
  return fmt::format("'{}' is already receiving {} files; send it again when one is done", self_name,
                     MAX_INCOMING_TOTAL);
}

void remove_partial_files_of_earlier_runs(const std::filesystem::path& records) {
  for (const std::filesystem::path& path : remove_unfinished_partial_files(records))
    files_log()->info("removed a partial file left by an earlier run: {}",
                      loggable_quoted(display_path(path), LOG_PATH_MAX_BYTES));
}

std::string not_stored_reason(const std::string& self_name, const std::string& name, const std::string& cause) {
  return fmt::format("'{}' could not store {}: {}", self_name, name, cause);
}

std::string not_known_reason(const std::string& self_name) {
  return fmt::format("transfer not known to '{}'", self_name);
}

std::string files_disabled_reason(const std::string& self_name) {
  return fmt::format("receiving files is turned off on '{}'", self_name);
}

// Closes before deleting, since some systems refuse to delete an open file. The entry is erased
// last because it owns the handle and the path, and erasing it also gives back the slot and the
// record.
void drop_transfer(TransferContext& ctx, std::uint64_t id) {
  auto it = ctx.incoming_transfers.find(id);
  if (it == ctx.incoming_transfers.end()) return;
  (void)it->second.partial_file.close();
  remove_quietly(it->second.partial_path);
  ctx.incoming_transfers.erase(it);
}

std::optional<Message> handle_file_message(const Message& message, TransferContext& ctx) {
  return std::visit(
      [&](const auto& m) -> std::optional<Message> {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, msg::FileOffer>) {
          return on_offer(m, ctx);
        } else if constexpr (std::is_same_v<M, msg::FileChunk>) {
          return on_chunk(m, ctx);
        } else if constexpr (std::is_same_v<M, msg::FileEnd>) {
          return on_end(m, ctx);
        } else if constexpr (std::is_same_v<M, msg::FileReject>) {
          // A refusal answers one of this computer's own transfers, so an incoming transfer that
          // happens to have the same id is left alone.
          files_log()->warn("transfer {} rejected: {}", m.id, loggable_quoted(m.reason));
          return std::nullopt;
        } else if constexpr (std::is_same_v<M, msg::FileCancel>) {
          files_log()->warn("transfer {} cancelled by peer: {}", m.id, loggable_quoted(m.reason));
          // Does nothing when no incoming transfer has this id. No reply is returned for a cancel,
          // so two peers cannot go on cancelling back and forth.
          drop_transfer(ctx, m.id);
          return std::nullopt;
        } else {
          // FileAccept: the sender does not wait for it. Other kinds are no file messages.
          return std::nullopt;
        }
      },
      message);
}

}  // namespace corvane
