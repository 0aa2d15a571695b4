/*
 * Counts pending connections in total and per address, under one mutex. try_enter() checks both
 * limits and counts the newcomer in one locked step, so two tasks cannot both take the last place;
 * the returned slot gives the place back through release(). Slots share ownership of the counts
 * and may outlive the object that gave them out.
 */
#include "server/pending_connections.hpp"

#include <mutex>
#include <unordered_map>

#include <fmt/format.h>

namespace corvane {

// Shared by the accept loop and every handshake task, which run on any thread.
struct PendingConnections::Counts {
  std::mutex mutex;
  std::size_t total_limit = 0;
  std::size_t per_address_limit = 0;
  std::size_t total = 0;
  std::unordered_map<std::string, std::size_t> by_address;
};

PendingConnections::PendingConnections(std::size_t total, std::size_t per_address)
    : counts_(std::make_shared<Counts>()) {
  counts_->total_limit = total;
  counts_->per_address_limit = per_address;
}

PendingConnections::Slot PendingConnections::try_enter(const std::string& address, std::string& refusal) {
  std::lock_guard lock(counts_->mutex);
  auto found = counts_->by_address.find(address);
  const std::size_t mine = found == counts_->by_address.end() ? 0 : found->second;
  if (mine >= counts_->per_address_limit) {
    refusal = fmt::format("{} connections from {} are in their handshake", mine, address);
    return {};
  }
  if (counts_->total >= counts_->total_limit) {
    refusal = fmt::format("{} connections are in their handshake", counts_->total);
    return {};
  }
  ++counts_->by_address[address];
  ++counts_->total;
  return Slot(counts_, address);
}

PendingConnections::Slot& PendingConnections::Slot::operator=(Slot&& other) noexcept {
  if (this != &other) {
    // The place held so far goes back first, or its count would stay up for good.
    release();
    counts_ = std::move(other.counts_);
    address_ = std::move(other.address_);
  }
  return *this;
}

void PendingConnections::Slot::release() {
  // A default, moved-from or already released slot holds no place.
  if (!counts_) return;
  {
    std::lock_guard lock(counts_->mutex);
    auto it = counts_->by_address.find(address_);
    if (it != counts_->by_address.end() && --it->second == 0) counts_->by_address.erase(it);
    --counts_->total;
  }
  // After the lock's scope, since this may destroy the mutex.
  counts_.reset();
}

}  // namespace corvane
