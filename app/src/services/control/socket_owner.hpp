// Who holds a TCP socket of this machine, found by its two ends. The control port
// asks it about each caller (is that a live program of this instance's user?) and
// `corvane send` about the port's listener (is it this user's Corvane?).
// - Linux: the kernel answers for that one socket (sock_diag), so a lookup costs the
//   same however many connections the machine has. Where the kernel cannot answer
//   such questions, /proc/net/tcp and tcp6 are read instead.
// - Windows: the TCP table (GetExtendedTcpTable) names the owning process, and the
//   time the socket was made where the system records it.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <system_error>

#include <asio/ip/tcp.hpp>

namespace corvane {

#ifndef _WIN32

struct TcpSocketOwner {
  std::uint32_t uid = 0;
  // The socket's inode. 0 when no program holds the socket: its program closed it
  // (the kernel then shows it as root's) or it still waits in a listener's queue.
  std::uint64_t inode = 0;
  std::uint8_t state = 0;  // TCP_ESTABLISHED, TCP_LISTEN, ... (netinet/tcp.h)
  bool held() const { return inode != 0; }
};

// The socket whose local end is `local` and whose remote end is `remote`; for a
// listener, `remote` is the unspecified address with port 0 (the kernel then names
// the listener that a connection to `local` reaches). Nothing when there is none;
// an error when the system cannot tell.
std::expected<std::optional<TcpSocketOwner>, std::error_code> find_tcp_socket(const asio::ip::tcp::endpoint& local,
                                                                              const asio::ip::tcp::endpoint& remote);

// The same, looked up in the text of /proc/net/tcp (`v6` false) or /proc/net/tcp6
// (`v6` true, where IPv4 ends appear as IPv4-mapped addresses): the way taken when
// the kernel does not answer for one socket.
std::optional<TcpSocketOwner> socket_owner_in_table(std::string_view table, bool v6,
                                                    const asio::ip::tcp::endpoint& local,
                                                    const asio::ip::tcp::endpoint& remote);

#else

struct TcpSocketOwner {
  std::uint32_t pid = 0;
  std::uint32_t state = 0;  // MIB_TCP_STATE_*
  // When the socket was made (FILETIME, 100 ns since 1601); 0 when the system does
  // not say.
  std::uint64_t created = 0;
};

// The IPv4 socket whose local end is `local` and whose remote end is `remote` (the
// unspecified address with port 0: the listener on `local`'s port that a connection
// to `local` reaches, bound to that address or to every address).
std::expected<std::optional<TcpSocketOwner>, std::error_code> find_tcp_socket(const asio::ip::tcp::endpoint& local,
                                                                              const asio::ip::tcp::endpoint& remote);

#endif

}  // namespace corvane
