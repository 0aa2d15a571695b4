#include "server/server_relay.hpp"

#include <chrono>
#include <utility>

#include <asio/strand.hpp>
#include <fmt/format.h>

#include "corvane/core/stoppable_task.hpp"
#include "corvane/net/writer.hpp"
#include "services/files/delivery_probe.hpp"
#include "services/files/file_sender.hpp"

namespace corvane {
namespace {

std::string gone_reason(const std::string& name) { return disconnected_reason(name); }

std::string relay_limit_reason(const std::string& from, const std::string& self) {
  return fmt::format("'{}' already has {} files passing through '{}'; send it again when one is done", from,
                     MAX_RELAYED_PER_CLIENT, self);
}

std::string unasked_limit_reason(const std::string& from, const std::string& self) {
  return fmt::format("'{}' has too many files through '{}' whose outcome it never asked for", from, self);
}

std::string id_taken_reason(const std::string& to, std::uint64_t id) {
  return fmt::format("another transfer to '{}' has the id {}", to, id);
}

// What becomes of an offer for another client: a route, a refusal, or (no route)
// the server receives it. Returns the answer when the offer goes no further.
std::optional<Message> route_offer(ServerState& st, const std::string& from, const msg::FileOffer& offer) {
  if (is_delivery_probe(offer)) {
    // A probe follows its transfer: along its route, when it has one, to the
    // destination, which alone may answer for the file.
    const std::uint64_t followed_id = probed_transfer(offer.id);
    if (RelayRoute* followed = st.routes.find_offered(from, followed_id)) {
      const std::string to = followed->to;
      if (followed->destination_left) {
        st.routes.passed(*followed, msg::FileCancel{followed->id, {}});
        return msg::FileCancel{offer.id, gone_reason(to)};
      }
      // Its relay was cancelled, and the loop has not cleared the route yet.
      if (followed->state->cancelled) return msg::FileCancel{offer.id, st.routes.take_cancelled(from, followed_id)};
      if (!st.clients.contains(to)) return msg::FileCancel{offer.id, fmt::format("'{}' is not connected", to)};
      if (!st.routes.id_free(from, to, offer.id)) return msg::FileCancel{offer.id, id_taken_reason(to, offer.id)};
      st.routes.open(from, to, offer.id, true);
      return std::nullopt;
    }
    // A relayed transfer that ended before it could be confirmed.
    if (auto why = st.routes.take_unconfirmed(from, followed_id)) return msg::FileCancel{offer.id, *why};
    // Otherwise it is for the server's own receiving, which confirms only a file it
    // stored whole (and answers "not known" for any other).
    return std::nullopt;
  }
  if (!offer.to || *offer.to == st.self_name) return std::nullopt;
  const std::string& to = *offer.to;
  if (!st.clients.contains(to)) return std::nullopt;
  if (st.routes.open_from(from) >= MAX_RELAYED_PER_CLIENT)
    return msg::FileReject{offer.id, relay_limit_reason(from, st.self_name)};
  if (!st.routes.may_remember(from)) return msg::FileReject{offer.id, unasked_limit_reason(from, st.self_name)};
  // The destination knows transfers by id alone: a second one with the same id
  // would take over the first one's answers there.
  if (!st.routes.id_free(from, to, offer.id)) return msg::FileReject{offer.id, id_taken_reason(to, offer.id)};
  st.routes.open(from, to, offer.id);
  return std::nullopt;
}

}  // namespace

std::string connection_peer(const std::string& name, std::uint64_t conn) { return fmt::format("{}#{}", name, conn); }

void on_local_clipboard_change(ServerState& st, ClipChange change) {
  for (auto& [name, link] : st.clients) push_clipboard(link.queue, msg::ClipboardUpdate{change.seq, change.content});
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
  // The client is the connection's own peer.
  job.direct = link->second.conn;
  job.stall_limit = st.services.limits.send_stall;
  job.answer_limit = st.services.limits.answer;
  spawn_stoppable(asio::make_strand(st.executor), send_request_task(std::move(job)), st.stop);
}

void on_client_service_message(ServerState& st, const std::string& from, Message message, FileCredit credit) {
  if (auto* update = std::get_if<msg::ClipboardUpdate>(&message)) {
    for (auto& [name, link] : st.clients) {
      if (name != from) push_clipboard(link.queue, msg::ClipboardUpdate{update->seq, update->content});
    }
    if (st.services.clipboard_tx) st.services.clipboard_tx->put(ClipChange{update->seq, std::move(update->content)});
    return;
  }
  auto lane = st.lanes.find(from);
  if (lane == st.lanes.end()) return;
  std::optional<Message> answer;
  if (const auto* offer = std::get_if<msg::FileOffer>(&message)) {
    // Relayed only to a connected client (the offering one included); the server
    // keeps the rest.
    answer = route_offer(st, from, *offer);
  }
  LaneItem item{std::move(message), std::nullopt, std::move(credit)};
  if (answer) {
    item.answer_instead = std::move(answer);
  } else if (RelayRoute* route = st.routes.find(from, item.message)) {
    const std::string target = RelayRoutes::target(*route, from);
    auto link = st.clients.find(target);
    item.relay = LaneItem::Relay{target, link != st.clients.end() ? link->second.files : Sender<Message>{},
                                 route->state, route->probe};
    st.routes.passed(*route, item.message);
  } else if (st.routes.take_late_probe_answer(from, item.message)) {
    return;  // its credit goes back
  }
  lane->second.push(std::move(item));
}

void open_file_lane(ServerState& st, const std::string& name, std::uint64_t conn, const ClientLink& link) {
  LaneSetup setup{connection_peer(name, conn),        link.files,
                  st.services.new_transfer_context(), st.services.outgoing,
                  st.services.limits.queue_wait,      st.services.limits.incoming_idle};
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
