// The server loop's clipboard and file branches: local clipboard changes, local
// send requests, and clipboard or file messages received from clients.
#pragma once

#include <string>

#include <asio/awaitable.hpp>

#include "corvane/proto/message.hpp"
#include "server/server_state.hpp"
#include "services/role_services.hpp"

namespace corvane {

// A change of this computer's clipboard.
void on_local_clipboard_change(ServerState& state, ClipChange change);

// A `corvane send` request from the local control port.
void on_control_request(ServerState& state, ControlRequest request);

// A ClipboardUpdate or file-transfer message from the current connection of `from`.
asio::awaitable<void> on_client_service_message(ServerState& state, const std::string& from, Message message);

}  // namespace corvane
