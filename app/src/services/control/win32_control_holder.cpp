#include "services/control/control_holder.hpp"

#include <memory>

#include <winsock2.h>
#include <iphlpapi.h>
#include <windows.h>

#include "services/control/process_user.hpp"
#include "services/control/socket_owner.hpp"
#include "shell/os_error.hpp"

namespace corvane {

Result<void> check_control_holder(const asio::ip::tcp::endpoint& endpoint) {
  const auto listener = find_tcp_socket(endpoint, {asio::ip::address_v4::any(), 0});
  if (!listener) return std::unexpected(holder_unknown(endpoint, os_error_text(listener.error())));
  // 0 and 4 are the system's own ids, never a program's.
  if (!*listener || (*listener)->pid == 0 || (*listener)->pid == 4) return std::unexpected(holder_unknown(endpoint, ""));
  const DWORD pid = (*listener)->pid;
  std::unique_ptr<void, decltype(&CloseHandle)> process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid),
                                                         &CloseHandle);
  if (!process.get()) return std::unexpected(holder_unknown(endpoint, os_error_text(last_os_error())));
  const auto holder = process_user(process.get(), pid);
  const auto me = own_user();
  if (!holder || !me) return std::unexpected(holder_unknown(endpoint, ""));
  if (!same_sid(*holder, *me) && !is_local_system(*holder))
    return std::unexpected(held_by_another_user(endpoint, sid_name(*holder)));
  return {};
}

}  // namespace corvane
