#include "server/relay_routes.hpp"

#include <variant>

namespace corvane {
namespace {

// Kinds that only the offering client sends, and those that only the destination sends.
bool from_offerer(const Message& m) {
  return std::holds_alternative<msg::FileOffer>(m) || std::holds_alternative<msg::FileChunk>(m) ||
         std::holds_alternative<msg::FileEnd>(m);
}
bool from_destination(const Message& m) {
  return std::holds_alternative<msg::FileAccept>(m) || std::holds_alternative<msg::FileReject>(m);
}

}  // namespace

void RelayRoutes::open(const std::string& from, const std::string& to, std::uint64_t id) {
  const Key key{from, id};
  remove(key);
  RelayRoute route;
  route.from = from;
  route.to = to;
  route.id = id;
  by_sender_.emplace(key, std::move(route));
  by_receiver_.insert_or_assign(Key{to, id}, key);
}

RelayRoute* RelayRoutes::find(const std::string& sender, const Message& message) {
  const std::uint64_t id = file_transfer_id(message);
  if (!from_destination(message)) {
    if (auto it = by_sender_.find({sender, id}); it != by_sender_.end()) return &it->second;
  }
  if (!from_offerer(message)) {
    if (auto back = by_receiver_.find({sender, id}); back != by_receiver_.end()) {
      if (auto it = by_sender_.find(back->second); it != by_sender_.end()) return &it->second;
    }
  }
  return nullptr;
}

const std::string& RelayRoutes::target(const RelayRoute& route, const std::string& sender) {
  return sender == route.from ? route.to : route.from;
}

void RelayRoutes::passed(RelayRoute& route, const Message& message, Clock::time_point now) {
  if (std::holds_alternative<msg::FileReject>(message) || std::holds_alternative<msg::FileCancel>(message)) {
    remove({route.from, route.id});
  } else if (std::holds_alternative<msg::FileEnd>(message)) {
    route.ended = now;
  }
}

std::vector<RelayRoute> RelayRoutes::take_routes_of(const std::string& name) {
  std::vector<RelayRoute> taken;
  for (const auto& [key, route] : by_sender_) {
    if (route.from == name || route.to == name) taken.push_back(route);
  }
  for (const auto& route : taken) remove({route.from, route.id});
  return taken;
}

void RelayRoutes::expire(Clock::time_point now) {
  std::vector<Key> over;
  for (const auto& [key, route] : by_sender_) {
    if (route.state->cancelled || (route.ended && now - *route.ended > ROUTE_LINGER)) over.push_back(key);
  }
  for (const auto& key : over) remove(key);
}

void RelayRoutes::remove(const Key& sender_key) {
  auto it = by_sender_.find(sender_key);
  if (it == by_sender_.end()) return;
  auto back = by_receiver_.find({it->second.to, it->second.id});
  if (back != by_receiver_.end() && back->second == sender_key) by_receiver_.erase(back);
  by_sender_.erase(it);
}

}  // namespace corvane
