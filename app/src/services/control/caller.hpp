// Who is on the other end of a control connection. Only a program of the user that
// runs this instance may ask it to send a file, and the file is opened with that
// user's rights:
// - Linux: the loopback socket's owner (its uid in /proc/net/tcp or tcp6, found by
//   the connection's two endpoints) must be this process's effective user.
// - Windows: the connecting process is found by its TCP endpoints
//   (GetExtendedTcpTable); its token is kept so that the file is opened while
//   impersonating it. A process whose token cannot be opened (another user's, when
//   this instance is not privileged) is refused.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <asio/ip/tcp.hpp>

namespace corvane {

// The reply text for a request from a program of another user.
inline constexpr std::string_view CALLER_REFUSED = "permission denied: this Corvane instance belongs to another user";

// The credentials a requested file is opened with.
struct Caller {
#ifdef _WIN32
  // The caller's impersonation token (a HANDLE, closed with the last copy).
  std::shared_ptr<void> token;
#endif
};

// The caller of an accepted control connection, or CALLER_REFUSED.
std::expected<Caller, std::string> identify_caller(const asio::ip::tcp::socket& connection);

#ifndef _WIN32
// The owner of the TCP socket whose local end is `local` and whose remote end is
// `remote`, looked up in the text of /proc/net/tcp (`v6` false) or /proc/net/tcp6
// (`v6` true, where IPv4 ends appear as IPv4-mapped addresses).
std::optional<std::uint32_t> socket_owner_in_table(std::string_view table, bool v6,
                                                   const asio::ip::tcp::endpoint& local,
                                                   const asio::ip::tcp::endpoint& remote);
#endif

}  // namespace corvane
