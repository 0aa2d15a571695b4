// The transfers a receiver stored whole under their final names, remembered until
// the delivery probe that follows each asks about it (delivery_probe.hpp). Only a
// transfer remembered here is confirmed; a probe for any other is answered "not
// known", so that nothing that went wrong, or that this receiver never saw, can pass
// for a file that arrived. One record per connection: transfer ids are the peer's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <unordered_set>

namespace corvane {

// Kept transfers whose probe has not come yet, at most (the oldest are forgotten
// first, and their probes then get "not known"). A sender probes right after each
// end message, so only a peer that never asks comes near it.
inline constexpr std::size_t MAX_KEPT_UNASKED = 1024;

class KeptTransfers {
 public:
  // Transfer `id` is stored whole.
  void note(std::uint64_t id);
  // A new transfer with this id begins: what an earlier one left says nothing of it.
  void forget(std::uint64_t id) { ids_.erase(id); }
  // Whether transfer `id` was stored whole; a probe asks once, so it is forgotten.
  bool take(std::uint64_t id) { return ids_.erase(id) > 0; }

 private:
  std::deque<std::uint64_t> order_;
  std::unordered_set<std::uint64_t> ids_;
};

}  // namespace corvane
