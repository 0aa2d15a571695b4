/*
 * Records each stored transfer's id once and drops the oldest queue entries past MAX_KEPT_UNASKED.
 */
#include "services/files/kept_transfers.hpp"

namespace corvane {

void KeptTransfers::note(std::uint64_t id) {
  if (!ids_.insert(id).second) return;
  order_.push_back(id);
  while (order_.size() > MAX_KEPT_UNASKED) {
    ids_.erase(order_.front());
    order_.pop_front();
  }
}

}  // namespace corvane
