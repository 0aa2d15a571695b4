// The server keeps no clipboard or transfer state: its clipboard and request
// channels have no sender, a send request is refused, and the clipboard and file
// messages that clients send are dropped with a DEBUG line.
#include "server/server_relay.hpp"

#include "corvane/core/log.hpp"

namespace corvane {

void on_local_clipboard_change(ServerState&, ClipChange) {}

void on_control_request(ServerState&, ControlRequest request) {
  request.reply.try_send(std::unexpected(std::string("file transfer is not available")));
}

asio::awaitable<void> on_client_service_message(ServerState&, const std::string& from, Message message) {
  logger_for("corvane::server")->debug("dropping {} from '{}': not handled", message_kind_name(message), from);
  co_return;
}

}  // namespace corvane
