// The connections that are still in their TLS handshake or greeting, counted in
// total and per peer address, so that peers who connect and then stall cannot take
// every descriptor of the process: past either limit a new connection is closed at
// once.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace corvane {

inline constexpr std::size_t MAX_PENDING_CONNECTIONS = 64;
inline constexpr std::size_t MAX_PENDING_PER_ADDRESS = 8;

class PendingConnections {
  struct Counts;

 public:
  // One connection's place; it is given back when the slot goes away or is released.
  class Slot {
   public:
    Slot() = default;
    Slot(Slot&&) noexcept = default;
    Slot& operator=(Slot&& other) noexcept;
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    ~Slot() { release(); }
    void release();
    explicit operator bool() const { return counts_ != nullptr; }

   private:
    friend class PendingConnections;
    Slot(std::shared_ptr<Counts> counts, std::string address)
        : counts_(std::move(counts)), address_(std::move(address)) {}
    std::shared_ptr<Counts> counts_;
    std::string address_;
  };

  // Both limits are the constants above unless a caller gives others.
  explicit PendingConnections(std::size_t total = MAX_PENDING_CONNECTIONS,
                              std::size_t per_address = MAX_PENDING_PER_ADDRESS);

  // A place for a connection from `address` (the peer's address without its port);
  // an empty slot when the total or that address's count is at its limit, with the
  // reason in `refusal` ("{n} connections from {address} are in their handshake" or
  // "{n} connections are in their handshake").
  Slot try_enter(const std::string& address, std::string& refusal);

 private:
  std::shared_ptr<Counts> counts_;
};

}  // namespace corvane
