// Decides which clipboard contents to send and which received ones to apply: each
// new local content is sent once, a received content is not echoed back, contents
// above the size limit stay local, and late updates are ignored.
#pragma once

#include <cstdint>
#include <optional>

#include "corvane/core/sha256.hpp"
#include "corvane/proto/types.hpp"

namespace corvane {

// SHA-256 of a kind byte ('t', 'h' or 'i') followed by the content bytes (for HTML
// the HTML, then the plain text, with no separator).
Sha256Digest clipboard_digest(const ClipContent& content);

// The size the limit measures: text bytes; HTML plus plain-text bytes; PNG bytes.
std::uint64_t clip_content_size(const ClipContent& content);

class ClipboardTracker {
 public:
  explicit ClipboardTracker(std::optional<std::uint64_t> max_bytes = std::nullopt) : max_bytes_(max_bytes) {}

  // Whether the content passes the size limit (a content of exactly max_bytes does).
  bool within_limit(const ClipContent& content) const;

  // The sequence number to send a new local content with, or nullopt when it is
  // over the limit or the same as the last content seen.
  std::optional<std::uint64_t> local_change(const ClipContent& content);

  // Whether to write a received content to the local clipboard. A seq of 1 or more
  // that is not above the last accepted one is stale; 0 is never stale.
  bool remote_update(std::uint64_t seq, const ClipContent& content);

  // What a received update numbered 0 does to the count, without its content: for
  // one that a newer content replaced before it was applied.
  void reset_remote_seq() { remote_seq_ = 0; }

  // Records the content found on the clipboard at start so it is not sent.
  void set_last_digest(std::optional<Sha256Digest> digest) { last_digest_ = digest; }

  std::optional<std::uint64_t> max_bytes() const { return max_bytes_; }
  std::uint64_t remote_seq() const { return remote_seq_; }
  std::uint64_t local_seq() const { return local_seq_; }
  const std::optional<Sha256Digest>& last_digest() const { return last_digest_; }

 private:
  std::optional<std::uint64_t> max_bytes_;
  std::uint64_t remote_seq_ = 0;
  std::uint64_t local_seq_ = 0;
  std::optional<Sha256Digest> last_digest_;
};

}  // namespace corvane
