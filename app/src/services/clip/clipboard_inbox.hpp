// What the clipboard thread has still to apply from peers. Only the newest
// received content matters, so the inbox holds one: a content that arrives
// while another waits replaces it, unless the waiting one would make it stale
// (its number is not above it). Peers can send faster than contents are
// decoded and written; memory and backlog stay at one content whatever they do.
#pragma once

#include <mutex>
#include <optional>

#include "services/clip/clip_change.hpp"

namespace corvane {

class ClipboardInbox {
 public:
  struct Next {
    ClipChange item;
    // A content numbered 0 was replaced: the received count starts again at 0
    // before `item` is looked at, as it would have had they come one by one.
    bool reset_first = false;
  };

  // Never waits.
  void put(ClipChange item);
  // The content to apply now, if any; the inbox is empty afterwards.
  std::optional<Next> take();

 private:
  std::mutex mu_;
  std::optional<Next> waiting_;
};

}  // namespace corvane
