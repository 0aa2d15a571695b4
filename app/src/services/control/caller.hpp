// Who is on the other end of a control connection. Only a live program of the user
// that runs this instance may ask it to send a file, and the file is opened with
// that user's rights. A caller whose socket cannot be tied to such a program is
// refused: that includes one that wrote its request and closed at once, whose
// socket no program holds any more (Linux shows such a socket as root's).
// - Linux: the caller's socket (socket_owner.hpp) must still be held by a program,
//   and its owner must be this process's effective user.
// - Windows: the connecting process is found by its TCP endpoints; it must still run,
//   must be older than its socket and must own that connection still once it is
//   opened (so that an exited program's reused process id names nobody). Its token
//   is kept so that the file is opened while impersonating it. When that token is
//   out of reach (an elevated program of this instance's own user, for an instance
//   that is not elevated), a caller of this instance's user is served with the
//   instance's own rights; any other is refused.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include <asio/ip/tcp.hpp>

namespace corvane {

// The reply text for a request from a program of another user.
inline constexpr std::string_view CALLER_REFUSED = "permission denied: this Corvane instance belongs to another user";

// The credentials a requested file is opened with.
struct Caller {
#ifdef _WIN32
  // The caller's impersonation token (a HANDLE, closed with the last copy); null:
  // this instance's own rights, which are the caller's user's.
  std::shared_ptr<void> token;
#endif
};

// The caller of an accepted control connection, or CALLER_REFUSED.
std::expected<Caller, std::string> identify_caller(const asio::ip::tcp::socket& connection);

#ifndef _WIN32
// The same, for an instance whose user is `user`.
std::expected<Caller, std::string> identify_caller(const asio::ip::tcp::socket& connection, std::uint32_t user);
#endif

}  // namespace corvane
