// The file transfers that pass through the server from one client to another.
// A route is known by the offering client and the transfer id, so one client can
// neither reach into another's transfers nor take over an id another client uses.
// Offers, chunks and the end travel from the offering client to the destination;
// the destination's answers travel back; a cancel may come from either end.
// A route ends with a rejection or a cancel, when either end disconnects, when its
// relay is cancelled, or a while after its end message passed (so the offering
// client still hears of a failed final check at the destination).
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corvane/proto/message.hpp"
#include "services/files/file_lane.hpp"

namespace corvane {

// How long a route stays after its end message passed.
inline constexpr std::chrono::seconds ROUTE_LINGER{10};

struct RelayRoute {
  std::string from;  // the client that offered the file
  std::string to;    // the client it is for
  std::uint64_t id = 0;
  std::shared_ptr<RelayState> state = std::make_shared<RelayState>();
  std::optional<std::chrono::steady_clock::time_point> ended;
};

class RelayRoutes {
 public:
  using Clock = std::chrono::steady_clock;

  // A route for `id` from `from` to `to`, replacing one of `from` with that id.
  void open(const std::string& from, const std::string& to, std::uint64_t id);

  // The route that `message` (a file message) from `sender` belongs to, or null.
  RelayRoute* find(const std::string& sender, const Message& message);

  // Where `route` takes a message from `sender`: the other end.
  static const std::string& target(const RelayRoute& route, const std::string& sender);

  // Notes what `message` does to `route` after it was relayed: a rejection or a
  // cancel ends the route, an end message starts its linger.
  void passed(RelayRoute& route, const Message& message, Clock::time_point now);

  // Removes and returns every route with `name` at either end.
  std::vector<RelayRoute> take_routes_of(const std::string& name);

  // Removes routes whose relay was cancelled or whose linger is over.
  void expire(Clock::time_point now);

  std::size_t size() const { return by_sender_.size(); }

 private:
  using Key = std::pair<std::string, std::uint64_t>;
  void remove(const Key& sender_key);

  std::map<Key, RelayRoute> by_sender_;  // (from, id)
  std::map<Key, Key> by_receiver_;       // (to, id) -> (from, id)
};

}  // namespace corvane
