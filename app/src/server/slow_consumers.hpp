// A client that stops reading what the server sends it. Its connection's writer then
// waits on the socket, its queues fill, and whatever is sent to it waits with them.
// A client whose outgoing queues hold messages and have not moved for the limit (no
// message taken from them, no byte acknowledged by its TCP where the system tells)
// is dropped, so that nothing waits on it for longer. The heartbeats queued every
// 2 s keep something waiting for a client that reads nothing.
#pragma once

#include <chrono>
#include <cstdint>

#include "corvane/core/channel.hpp"
#include "corvane/net/tls_connection.hpp"
#include "corvane/proto/message.hpp"

namespace corvane {

inline constexpr std::chrono::seconds SLOW_CONSUMER_LIMIT{30};

// When one client's outgoing side last moved.
class SendMotion {
 public:
  using Clock = std::chrono::steady_clock;

  // Looks at the client's queues (and its connection, when still there) at `now`:
  // true when they hold messages and nothing has moved for `limit`.
  bool stalled(const Sender<Message>& control, const Sender<Message>& files, TlsConnection* conn,
               Clock::time_point now, Clock::duration limit);

 private:
  bool seen_ = false;
  std::uint64_t taken_ = 0;
  std::uint64_t acknowledged_ = 0;
  Clock::time_point since_{};
};

}  // namespace corvane
