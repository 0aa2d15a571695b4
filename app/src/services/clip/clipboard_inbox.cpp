#include "services/clip/clipboard_inbox.hpp"

#include <utility>

namespace corvane {

void ClipboardInbox::put(ClipChange item) {
  std::lock_guard lk(mu_);
  if (!waiting_) {
    waiting_.emplace(Next{std::move(item), false});
    return;
  }
  const std::uint64_t queued = waiting_->item.seq;
  if (item.seq != 0 && queued != 0 && item.seq <= queued) return;  // stale once the waiting one is applied
  // A content numbered 0 resets the count itself; one that replaces it keeps the reset.
  const bool reset = item.seq != 0 && (waiting_->reset_first || queued == 0);
  waiting_.emplace(Next{std::move(item), reset});
}

std::optional<ClipboardInbox::Next> ClipboardInbox::take() {
  std::lock_guard lk(mu_);
  return std::exchange(waiting_, std::nullopt);
}

}  // namespace corvane
