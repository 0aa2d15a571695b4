/*
 * Compares each look at a client's outgoing side with the last one and restarts the clock on any
 * difference.
 */
#include "server/slow_consumers.hpp"

namespace corvane {

bool SendMotion::stalled(const Sender<Message>& control, const Sender<Message>& files, TlsConnection* conn,
                         Clock::time_point now, Clock::duration limit) {
  const std::uint64_t taken = control.taken() + files.taken();
  std::uint64_t acknowledged = acknowledged_;
  if (conn) {
    if (auto progress = conn->send_progress()) acknowledged = progress->acknowledged;
  }
  const bool waiting = control.queued() + files.queued() > 0;
  // Empty queues restart the clock too: with a limit of 30 s, idle time before a message does not
  // count.
  if (!seen_ || !waiting || taken != taken_ || acknowledged != acknowledged_) {
    seen_ = true;
    taken_ = taken;
    acknowledged_ = acknowledged;
    since_ = now;
    return false;
  }
  return now - since_ >= limit;
}

}  // namespace corvane
