// The local control port: a running instance listens on 127.0.0.1:24851 for
// `corvane send`. Each connection carries one request line and receives one reply
// line once the role has answered (see control_line.hpp). Only programs of the same
// user are served (caller.hpp): each caller is looked up as it is accepted, and one
// of another user is answered at once, without waiting for its line, so that such
// connections cannot hold up the owner's. Request lines are capped at 64 KiB; the
// path may carry a name that is not UTF-8 (request_path.hpp).
#pragma once

#include <expected>
#include <stop_token>
#include <string_view>

#include <asio/any_io_executor.hpp>
#include <asio/ip/tcp.hpp>

#include "corvane/core/channel.hpp"
#include "corvane/core/error.hpp"
#include "services/control/control_request.hpp"

namespace corvane {

inline constexpr std::string_view CONTROL_ADDR = "127.0.0.1:24851";

// CONTROL_ADDR as an endpoint.
asio::ip::tcp::endpoint control_endpoint();

// Binds `endpoint` (address reuse on, so a restarted instance binds at once) and
// serves it from a task of its own until `stop` is requested (then the socket
// closes, and so does each connection still served). The bind error's message is
// the system's error text. On failure `requests` is dropped.
Result<void> start_control_port(asio::any_io_executor ex, asio::ip::tcp::endpoint endpoint,
                                Sender<ControlRequest> requests, std::stop_token stop = {});

}  // namespace corvane
