/*
 * Decides which clipboard changes are news. Both directions share last_digest_: content taken from
 * the peer is remembered there, so when it shows up as a local change it is not reported back.
 */
#include "corvane/core/clipboard_tracker.hpp"

#include <algorithm>
#include <variant>

namespace corvane {

Sha256Digest clipboard_digest(const ClipContent& content) {
  Sha256 h;
  if (const auto* t = std::get_if<ClipText>(&content)) {
    // The leading letter keeps the kinds apart: a text and an image with equal bytes get different
    // digests.
    h.update("t");
    h.update(t->text);
  } else if (const auto* html = std::get_if<ClipHtml>(&content)) {
    h.update("h");
    h.update(html->html);
    h.update(html->text);
  } else {
    const auto& image = std::get<ClipImage>(content);
    h.update("i");
    h.update(std::span<const std::uint8_t>(image.png));
  }
  return h.digest();
}

std::uint64_t clip_content_size(const ClipContent& content) {
  if (const auto* t = std::get_if<ClipText>(&content)) return t->text.size();
  if (const auto* html = std::get_if<ClipHtml>(&content)) {
    return std::uint64_t{html->html.size()} + std::uint64_t{html->text.size()};
  }
  return std::get<ClipImage>(content).png.size();
}

bool ClipboardTracker::within_limit(const ClipContent& content) const {
  return !max_bytes_ || clip_content_size(content) <= *max_bytes_;
}

std::optional<std::uint64_t> ClipboardTracker::local_change(const ClipContent& content) {
  // Content over the limit leaves digest and sequence number untouched.
  if (!within_limit(content)) return std::nullopt;
  const Sha256Digest d = clipboard_digest(content);
  if (last_digest_ == d) return std::nullopt;
  last_digest_ = d;
  // Passes both counters: local 3 and remote 7 give 8.
  local_seq_ = std::max(local_seq_, remote_seq_) + 1;
  return local_seq_;
}

bool ClipboardTracker::remote_update(std::uint64_t seq, const ClipContent& content) {
  // With remote_seq_ at 5, number 5 is stale and 6 goes on.
  if (seq >= 1 && seq <= remote_seq_) return false;
  remote_seq_ = seq;
  const Sha256Digest d = clipboard_digest(content);
  if (last_digest_ == d) return false;
  last_digest_ = d;
  return true;
}

}  // namespace corvane
