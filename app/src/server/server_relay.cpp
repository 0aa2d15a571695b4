#include "server/server_relay.hpp"

#include <chrono>
#include <utility>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <fmt/format.h>

#include "corvane/net/writer.hpp"
#include "services/files/file_sender.hpp"

namespace corvane {
namespace {

std::string gone_reason(const std::string& name) { return fmt::format("'{}' disconnected", name); }

}  // namespace

std::string connection_peer(const std::string& name, std::uint64_t conn) { return fmt::format("{}#{}", name, conn); }

void on_local_clipboard_change(ServerState& st, ClipChange change) {
  for (auto& [name, link] : st.clients)
    push_clipboard(link.queue, msg::ClipboardUpdate{change.seq, change.content});
}

void on_control_request(ServerState& st, ControlRequest request) {
  const std::string target = request.to ? *request.to : std::string(st.router.active());
  auto link = st.clients.find(target);
  auto conn = st.connections.find(target);
  if (link == st.clients.end() || conn == st.connections.end()) {
    (void)request.reply.try_send(std::unexpected(fmt::format("'{}' is not a connected client", target)));
    return;
  }
  // The file is the client's to keep: the offer names no destination.
  SendJob job{std::move(request.path),
              std::move(request.caller),
              std::nullopt,
              link->second.files,
              st.services.outgoing,
              connection_peer(target, conn->second),
              target,
              std::move(request.reply)};
  asio::co_spawn(st.executor, send_request_task(std::move(job)), asio::detached);
}

void on_client_service_message(ServerState& st, const std::string& from, Message message, FileCredit credit) {
  if (auto* update = std::get_if<msg::ClipboardUpdate>(&message)) {
    for (auto& [name, link] : st.clients) {
      if (name != from) push_clipboard(link.queue, msg::ClipboardUpdate{update->seq, update->content});
    }
    if (st.services.clipboard_tx)
      st.services.clipboard_tx->put(ClipChange{update->seq, std::move(update->content)});
    return;
  }
  auto lane = st.lanes.find(from);
  if (lane == st.lanes.end()) return;
  if (const auto* offer = std::get_if<msg::FileOffer>(&message)) {
    // Relayed only to a connected client (the offering one included); the server
    // keeps the rest.
    if (offer->to && *offer->to != st.self_name && st.clients.contains(*offer->to))
      st.routes.open(from, *offer->to, offer->id);
  }
  LaneItem item{std::move(message), std::nullopt, std::move(credit)};
  if (RelayRoute* route = st.routes.find(from, item.message)) {
    const std::string target = RelayRoutes::target(*route, from);
    auto link = st.clients.find(target);
    item.relay = LaneItem::Relay{target, link != st.clients.end() ? link->second.files : Sender<Message>{},
                                 route->state};
    st.routes.passed(*route, item.message, std::chrono::steady_clock::now());
  }
  lane->second.push(std::move(item));
}

void open_file_lane(ServerState& st, const std::string& name, std::uint64_t conn, const ClientLink& link) {
  LaneSetup setup{connection_peer(name, conn), link.files, st.services.new_transfer_context(), st.services.outgoing};
  st.lanes.insert_or_assign(name, FileLane(st.executor, std::move(setup)));
}

void close_file_lane(ServerState& st, const std::string& name) {
  auto lane = st.lanes.find(name);
  for (const RelayRoute& route : st.routes.take_routes_of(name)) {
    const std::string& other = route.from == name ? route.to : route.from;
    auto link = st.clients.find(other);
    if (link == st.clients.end() || lane == st.lanes.end()) continue;
    // After whatever the lane still relays for this transfer.
    lane->second.push(LaneItem{msg::FileCancel{route.id, gone_reason(name)},
                               LaneItem::Relay{other, link->second.files, std::make_shared<RelayState>()},
                               {}});
  }
  if (lane != st.lanes.end()) st.lanes.erase(lane);
}

void expire_routes(ServerState& st) { st.routes.expire(std::chrono::steady_clock::now()); }

}  // namespace corvane
