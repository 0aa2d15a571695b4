/*
 * Keeps the relayed transfers in two indexes, by (offering client, id) and by (destination, id),
 * so that a message from either end leads to the same route. find() looks the route up for a
 * message and passed() then notes what the message does to it; take_routes_of() and expire() end
 * routes that no message ended. The reason for an unconfirmed end outlives its route in
 * unconfirmed_, until take_unconfirmed() fetches it. Nothing here locks, so calls must not
 * overlap.
 */
#include "server/relay_routes.hpp"

#include <variant>

#include <fmt/format.h>

#include "services/files/delivery_probe.hpp"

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

// The value stays 0 until the end message has been handed on; after that it is a steady clock tick
// count, which expire() measures the linger from.
bool end_handed_on(const RelayRoute& route) { return route.state->end_handed_on.load() != 0; }

std::string reason_of(const Message& m) {
  if (const auto* r = std::get_if<msg::FileReject>(&m)) return r->reason;
  if (const auto* c = std::get_if<msg::FileCancel>(&m)) return c->reason;
  return {};
}

}  // namespace

std::string disconnected_reason(const std::string& name) { return fmt::format("'{}' disconnected", name); }

void RelayRoutes::open(const std::string& from, const std::string& to, std::uint64_t id, bool probe) {
  const Key key{from, id};
  // emplace would leave an existing route as it is, and a replaced route to another destination
  // would leave its entry in by_receiver_ behind.
  remove(key);
  RelayRoute route;
  route.from = from;
  route.to = to;
  route.id = id;
  route.probe = probe;
  by_sender_.emplace(key, std::move(route));
  // This overwrites whatever the destination had under the id, so without the id_free() check
  // first, another client's route would lose its answers.
  by_receiver_.insert_or_assign(Key{to, id}, key);
  if (probe) {
    if (RelayRoute* followed = find_offered(from, probed_transfer(id)); followed && followed->to == to)
      followed->probed = true;
  }
}

bool RelayRoutes::id_free(const std::string& from, const std::string& to, std::uint64_t id) const {
  auto back = by_receiver_.find({to, id});
  // An entry of the same client does not block the id, since open() replaces that client's route.
  return back == by_receiver_.end() || back->second.first == from;
}

bool RelayRoutes::may_remember(const std::string& from) const {
  std::size_t n = 0;
  if (auto count = unconfirmed_count_.find(from); count != unconfirmed_count_.end()) n = count->second;
  // Routes count as well because each may still leave one reason behind: with 1000 reasons unasked
  // and 23 routes one more may open, and with 24 none. Id 0 is the lowest key a client can have,
  // so the walk starts at its first route.
  for (auto it = by_sender_.lower_bound({from, 0}); it != by_sender_.end() && it->first.first == from; ++it) ++n;
  return n < MAX_UNCONFIRMED;
}

RelayRoute* RelayRoutes::find(const std::string& sender, const Message& message) {
  const std::uint64_t id = file_transfer_id(message);
  // Two clients may offer each other files under the same id, so the kind of message decides which
  // index applies. If A and B both use id 5, an accept from A belongs to B's offer and a chunk
  // from A to its own. A cancel fits both and goes to the sender's own offer first.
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

RelayRoute* RelayRoutes::find_offered(const std::string& from, std::uint64_t id) {
  auto it = by_sender_.find({from, id});
  return it == by_sender_.end() ? nullptr : &it->second;
}

std::size_t RelayRoutes::open_from(const std::string& from) const {
  std::size_t n = 0;
  for (auto it = by_sender_.lower_bound({from, 0}); it != by_sender_.end() && it->first.first == from; ++it) {
    const RelayRoute& route = it->second;
    // A cancelled relay keeps its route until expire() or take_cancelled() removes it, but no
    // longer takes up a place.
    if (!route.ended && !route.probe && !route.state->cancelled) ++n;
  }
  return n;
}

const std::string& RelayRoutes::target(const RelayRoute& route, const std::string& sender) {
  return sender == route.from ? route.to : route.from;
}

// After a rejection or a cancel `route` is gone from the map, so the caller must be done with the
// reference, and with pointers from find(), before this call.
void RelayRoutes::passed(RelayRoute& route, const Message& message) {
  if (std::holds_alternative<msg::FileReject>(message) || std::holds_alternative<msg::FileCancel>(message)) {
    if (route.probe) {
      // Whatever the destination had to say about the transfer came before this.
      const Key followed{route.from, probed_transfer(route.id)};
      if (auto it = by_sender_.find(followed); it != by_sender_.end() && it->second.to == route.to) remove(followed);
    } else {
      // Remembered before the route is removed, for the probe that may still follow.
      unconfirmed(route, reason_of(message));
    }
    remove({route.from, route.id});
  } else if (std::holds_alternative<msg::FileEnd>(message)) {
    route.ended = true;
  }
}

std::vector<RelayRoute> RelayRoutes::take_routes_of(const std::string& name) {
  std::vector<RelayRoute> told;
  // Keys are gathered and removed after the loop, since remove() erases from the map being walked.
  std::vector<Key> gone;
  for (auto& [key, route] : by_sender_) {
    if (route.from != name && route.to != name) continue;
    if ((route.ended || route.probe) && route.from == name) {
      // The destination has, or is being handed, the whole file; a probe is no transfer.
      gone.push_back(key);
    } else if (route.ended && end_handed_on(route)) {
      // The destination may have stored the file before it left: nothing is said;
      // a probe that follows learns that it cannot be confirmed.
      if (route.probed)
        gone.push_back(key);
      else
        route.destination_left = true;
    } else {
      // Only an offering client that is still here can ask later. The reason is kept for it
      // besides the copy of the route in `told`, which outlives the removal below.
      if (route.from != name && !route.probe) unconfirmed(route, disconnected_reason(name));
      told.push_back(route);
      gone.push_back(key);
    }
  }
  for (const auto& key : gone) remove(key);
  // Nobody is left to ask about the transfers of a client that left.
  std::erase_if(unconfirmed_, [&](const auto& entry) { return entry.first.first == name; });
  // The counts must go with the entries, or a client that returns under this name would start with
  // its old total.
  unconfirmed_count_.erase(name);
  return told;
}

void RelayRoutes::expire(Clock::time_point now) {
  const auto linger = std::chrono::duration_cast<Clock::duration>(ROUTE_LINGER).count();
  const auto ticks = now.time_since_epoch().count();
  std::vector<Key> over;
  for (const auto& [key, route] : by_sender_) {
    const auto handed = route.state->end_handed_on.load();
    // A transfer with a probe on its way is left to that probe's route. Without one, an end handed
    // on at 100 s goes in the first sweep later than 110 s.
    const bool lingered = route.ended && !route.probed && handed != 0 && ticks - handed > linger;
    if (route.probe && now - route.opened > PROBE_ROUTE_LIMIT) {
      over.push_back(key);
      over.push_back({route.from, probed_transfer(route.id)});
    } else if (route.state->cancelled) {
      if (route.probe) {
        // A probe that cannot be answered: nothing more is to be learnt of its transfer.
        if (auto followed = by_sender_.find({route.from, probed_transfer(route.id)});
            followed != by_sender_.end() && followed->second.to == route.to)
          over.push_back(followed->first);
      } else {
        unconfirmed(route, route.state->why());
      }
      over.push_back(key);
    } else if (lingered) {
      unconfirmed(route, fmt::format("'{}' did not answer in time", route.to));
      over.push_back(key);
    }
  }
  // A key may be listed twice, as a transfer and through its probe; remove() ignores one that is
  // already gone.
  for (const auto& key : over) remove(key);
}

std::optional<std::string> RelayRoutes::take_unconfirmed(const std::string& from, std::uint64_t id) {
  auto it = unconfirmed_.find({from, id});
  if (it == unconfirmed_.end()) return std::nullopt;
  std::string why = std::move(it->second);
  forget_unconfirmed(it);
  return why;
}

// The reason goes straight to the caller, so nothing is added to unconfirmed_. An unknown transfer
// gives an empty text.
std::string RelayRoutes::take_cancelled(const std::string& from, std::uint64_t id) {
  auto it = by_sender_.find({from, id});
  if (it == by_sender_.end()) return {};
  std::string why = it->second.state->why();
  const Key key = it->first;
  remove(key);
  return why;
}

void RelayRoutes::unconfirmed(const RelayRoute& route, std::string why) {
  // Never forgotten to make room: a route opens only while there is room for it here.
  if (unconfirmed_.insert_or_assign(Key{route.from, route.id}, std::move(why)).second)
    ++unconfirmed_count_[route.from];
}

void RelayRoutes::forget_unconfirmed(std::map<Key, std::string>::iterator it) {
  auto count = unconfirmed_count_.find(it->first.first);
  // The count goes down first, because `it` supplies the client's name and is invalid once erased.
  if (count != unconfirmed_count_.end() && --count->second == 0) unconfirmed_count_.erase(count);
  unconfirmed_.erase(it);
}

void RelayRoutes::remove(const Key& sender_key) {
  auto it = by_sender_.find(sender_key);
  if (it == by_sender_.end()) return;
  const Key receiver_key{it->second.to, it->second.id};
  auto back = by_receiver_.find(receiver_key);
  // The entry goes only if it still leads to this route.
  if (back != by_receiver_.end() && back->second == sender_key) by_receiver_.erase(back);
  // Remembered under the destination, since a late answer has the destination as its sender.
  if (it->second.probe && ended_probes_.insert(receiver_key).second) {
    ended_probes_order_.push_back(receiver_key);
    while (ended_probes_order_.size() > MAX_ENDED_PROBES) {
      ended_probes_.erase(ended_probes_order_.front());
      ended_probes_order_.pop_front();
    }
  }
  by_sender_.erase(it);
}

bool RelayRoutes::take_late_probe_answer(const std::string& sender, const Message& message) {
  if (!std::holds_alternative<msg::FileReject>(message) && !std::holds_alternative<msg::FileCancel>(message))
    return false;
  // Erasing the entry makes it match once: a second answer to the same probe returns false.
  return ended_probes_.erase({sender, file_transfer_id(message)}) > 0;
}

}  // namespace corvane
