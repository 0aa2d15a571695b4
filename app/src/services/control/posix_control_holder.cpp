/*
 * Finds the socket listening on the control port and compares its uid with this process's
 * effective uid. The uid counts only once the lookup has worked and a held listener was found.
 */
#include <netinet/tcp.h>
#include <unistd.h>

#include <fmt/format.h>

#include "corvane/host/os_error.hpp"
#include "services/control/control_holder.hpp"
#include "services/control/socket_owner.hpp"

namespace corvane {

Result<void> check_control_holder(const asio::ip::tcp::endpoint& endpoint) {
  // A listening socket has no peer, so its remote end is the zero address and port.
  const auto listener = find_tcp_socket(endpoint, {asio::ip::address_v4::any(), 0});
  if (!listener) return std::unexpected(holder_unknown(endpoint, os_error_text(listener.error())));
  if (!*listener || (*listener)->state != TCP_LISTEN || !(*listener)->held())
    return std::unexpected(holder_unknown(endpoint, ""));
  if ((*listener)->uid != ::geteuid())
    return std::unexpected(held_by_another_user(endpoint, fmt::format("uid {}", (*listener)->uid)));
  return {};
}

}  // namespace corvane
