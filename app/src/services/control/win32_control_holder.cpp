#include "services/control/control_holder.hpp"

#include <memory>

#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>

#include "corvane/host/os_error.hpp"
#include "services/control/socket_owner.hpp"
#include "services/control/win32_process_user.hpp"

namespace corvane {

Result<void> check_control_holder(const asio::ip::tcp::endpoint& endpoint) {
  const auto listener = find_tcp_socket(endpoint, {asio::ip::address_v4::any(), 0});
  if (!listener) return std::unexpected(holder_unknown(endpoint, os_error_text(listener.error())));
  // 4 is the system's own id, never a program's.
  if (!*listener || (*listener)->pid == 4) return std::unexpected(holder_unknown(endpoint, ""));
  // Windows names the owning process of every listening socket. Wine names none for
  // the sockets its server holds (0): there is no owner to check.
  if ((*listener)->pid == 0) return {};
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
