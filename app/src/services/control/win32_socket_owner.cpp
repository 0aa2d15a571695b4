/*
 * Looks up one IPv4 socket by scanning a snapshot of the system's TCP table. The wanted ends are
 * brought into a form comparable with the rows, then the first exact match is returned. For a
 * listener, a row bound to every address is kept as second choice until the scan ends.
 */
#include "services/control/socket_owner.hpp"

#include <cstring>
#include <vector>

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>

namespace corvane {
namespace {

DWORD address_word(const asio::ip::address& address) {
  const auto bytes = address.to_v4().to_bytes();
  DWORD word;
  std::memcpy(&word, bytes.data(), 4);
  return word;
}

// The port sits in the low 16 bits in network order: port 80 is stored as 0x5000 on a
// little-endian machine.
std::uint16_t port_of(DWORD table_port) { return ntohs(static_cast<u_short>(table_port)); }

std::uint64_t filetime_of(const LARGE_INTEGER& t) { return static_cast<std::uint64_t>(t.QuadPart); }

}  // namespace

std::expected<std::optional<TcpSocketOwner>, std::error_code> find_tcp_socket(const asio::ip::tcp::endpoint& local,
                                                                              const asio::ip::tcp::endpoint& remote) {
  // An IPv6 end, IPv4-mapped ones included, counts as "no such socket", not as an error.
  if (!local.address().is_v4() || !remote.address().is_v4()) return std::nullopt;
  const bool listener = remote.port() == 0 && remote.address().is_unspecified();
  const DWORD local_addr = address_word(local.address());
  const DWORD remote_addr = address_word(remote.address());
  std::vector<unsigned char> buffer(64 * 1024);
  for (int attempt = 0; attempt < 8; ++attempt) {
    ULONG size = static_cast<ULONG>(buffer.size());
    // The OWNER_MODULE tables are used because their rows carry the creation time besides the
    // process id.
    const DWORD rc = GetExtendedTcpTable(buffer.data(), &size, FALSE, AF_INET,
                                         listener ? TCP_TABLE_OWNER_MODULE_LISTENER : TCP_TABLE_OWNER_MODULE_ALL, 0);
    if (rc == ERROR_INSUFFICIENT_BUFFER) {
      // The table can grow between two calls, so some room is added to the size Windows asked for.
      buffer.resize(size + 16384);
      continue;
    }
    if (rc != NO_ERROR) return std::unexpected(std::error_code(static_cast<int>(rc), std::system_category()));
    const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_MODULE*>(buffer.data());
    std::optional<TcpSocketOwner> on_every_address;
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
      const MIB_TCPROW_OWNER_MODULE& row = table->table[i];
      if (port_of(row.dwLocalPort) != local.port()) continue;
      const TcpSocketOwner owner{row.dwOwningPid, row.dwState, filetime_of(row.liCreateTimestamp)};
      if (listener) {
        if (row.dwState != MIB_TCP_STATE_LISTEN) continue;
        // A listener bound to the address itself takes the connections before one
        // bound to every address.
        if (row.dwLocalAddr == local_addr) return owner;
        // The scan goes on, since a later row may be bound to the exact address.
        if (row.dwLocalAddr == INADDR_ANY) on_every_address = owner;
      } else if (row.dwLocalAddr == local_addr && row.dwRemoteAddr == remote_addr &&
                 port_of(row.dwRemotePort) == remote.port()) {
        return owner;
      }
    }
    // Empty for a connection that matched no row, as only the listener branch sets it.
    return on_every_address;
  }
  return std::unexpected(std::error_code(ERROR_INSUFFICIENT_BUFFER, std::system_category()));
}

}  // namespace corvane
