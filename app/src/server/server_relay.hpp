// The server loop's clipboard and file branches: this computer's clipboard changes,
// local send requests, and the clipboard and file messages clients send. The loop
// never waits here: file messages go to the sending connection's file lane, which
// receives them or relays them to their destination with bounded waits.
#pragma once

#include <cstdint>
#include <string>

#include "corvane/proto/message.hpp"
#include "server/server_state.hpp"
#include "services/role_services.hpp"

namespace corvane {

// The key under which the answers of connection `conn` of `name` to this computer's
// own transfers arrive.
std::string connection_peer(const std::string& name, std::uint64_t conn);

// A change of this computer's clipboard: to every client.
void on_local_clipboard_change(ServerState& state, ClipChange change);

// A `corvane send` request: to the named client, else to the one that has focus.
void on_control_request(ServerState& state, ControlRequest request);

// A ClipboardUpdate or file-transfer message from the current connection of `from`.
void on_client_service_message(ServerState& state, const std::string& from, Message message, FileCredit credit);

// A client's current connection `conn` began: a file lane of its own.
void open_file_lane(ServerState& state, const std::string& name, std::uint64_t conn, const ClientLink& link);

// A client's connection ended or was replaced: the routes through it end (the other
// end of each gets a FileCancel), and its file lane finishes what it holds.
void close_file_lane(ServerState& state, const std::string& name);

// The heartbeat tick: routes that are over are forgotten.
void expire_routes(ServerState& state);

}  // namespace corvane
