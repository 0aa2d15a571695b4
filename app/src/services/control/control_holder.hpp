// Before `corvane send` writes its request, it makes sure that the program listening
// on the control port is this user's Corvane: another user's program may have taken
// the port first (the instance then runs without it), and must neither learn the
// request nor answer it.
// - Linux: the port's listener must be held by a program of this process's user.
// - Windows: the listener's process must run as this user, or as LocalSystem (the
//   service's worker, which opens the file with the caller's rights). (Under Wine,
//   whose table names no owner of a listening socket, there is nothing to check.)
// Where the holder cannot be told, the send does not go ahead either.
#pragma once

#include <asio/ip/tcp.hpp>

#include "corvane/core/error.hpp"

namespace corvane {

// Success when this user's Corvane holds `endpoint`; else the error for `send`.
Result<void> check_control_holder(const asio::ip::tcp::endpoint& endpoint);

// The error when a program of another user holds `endpoint` (`who` names that
// user: "uid 1000", "DOMAIN\\name").
Error held_by_another_user(const asio::ip::tcp::endpoint& endpoint, std::string_view who);

// The error when the holder of `endpoint` cannot be told (`why`: the system's text, or empty).
Error holder_unknown(const asio::ip::tcp::endpoint& endpoint, std::string_view why);

}  // namespace corvane
