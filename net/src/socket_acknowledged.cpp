/*
 * Passes on the acknowledged count alone, or nothing when socket_send_state has none.
 */
#include "socket_acknowledged.hpp"

namespace corvane {

std::optional<std::uint64_t> acknowledged_bytes(NativeSocket socket) {
  auto state = socket_send_state(socket);
  if (!state) return std::nullopt;
  return state->acknowledged;
}

}  // namespace corvane
