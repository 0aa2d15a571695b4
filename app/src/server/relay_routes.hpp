// The file transfers that pass through the server from one client to another.
// A route is known by the offering client and the transfer id, so one client can
// neither reach into another's transfers nor take over an id another client uses:
// an offer whose id a route to the same destination already uses is refused, since
// the destination knows transfers by id alone.
// Offers, chunks and the end travel from the offering client to the destination;
// the destination's answers travel back; a cancel may come from either end.
// A route ends with a rejection or a cancel, when either end disconnects, or when its
// relay is cancelled. After its end message it stays until the answer to the
// delivery probe that follows it (delivery_probe.hpp) has come back, so the offering
// client still hears of a failed final check at the destination first; a transfer
// that no probe follows stays a while after its end message was handed to the
// destination's file queue. The end of a transfer whose end message has passed is
// not announced when either client leaves: the file may well be whole.
// What ended a transfer before the destination could confirm it is remembered, per
// offering client, until the probe that follows it asks (or the client leaves); it
// is never forgotten to make room. A client that leaves MAX_UNCONFIRMED of them
// unasked has its further offers refused.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "corvane/proto/message.hpp"
#include "services/files/file_lane.hpp"

namespace corvane {

// How long a route that no probe follows stays after its end message was handed on.
inline constexpr std::chrono::seconds ROUTE_LINGER{10};
// How long a delivery probe's route waits for the destination's answer at most.
inline constexpr std::chrono::minutes PROBE_ROUTE_LIMIT{10};
// Relayed probes whose route ended before their destination answered, remembered at
// most (the oldest go first), so that a late answer is recognised as no news.
inline constexpr std::size_t MAX_ENDED_PROBES = 1024;
// Transfers of one offering client remembered as ended without a confirmation, for
// the probes that follow them, together with its routes, at most.
inline constexpr std::size_t MAX_UNCONFIRMED = 1024;
// Relayed transfers one client may have open at once (a receiver takes
// MAX_INCOMING_PER_CONNECTION from the server): one client cannot take every place.
inline constexpr std::size_t MAX_RELAYED_PER_CLIENT = 8;

struct RelayRoute {
  std::string from;  // the client that offered the file
  std::string to;    // the client it is for
  std::uint64_t id = 0;
  std::shared_ptr<RelayState> state = std::make_shared<RelayState>();
  // The end message passed the server loop.
  bool ended = false;
  // A delivery probe's route, and, for a transfer, that its probe came.
  bool probe = false;
  bool probed = false;
  // The destination left after the end message was handed on: the outcome is unknown.
  bool destination_left = false;
  std::chrono::steady_clock::time_point opened = std::chrono::steady_clock::now();
};

// The reason given when `name` left.
std::string disconnected_reason(const std::string& name);

class RelayRoutes {
 public:
  using Clock = std::chrono::steady_clock;

  // A route for `id` from `from` to `to`, replacing one of `from` with that id. A
  // probe's route marks the transfer it follows as probed. Only when may_open.
  void open(const std::string& from, const std::string& to, std::uint64_t id, bool probe = false);
  // Whether a route for `id` from `from` to `to` may open: no other client's route
  // to `to` uses the id.
  bool id_free(const std::string& from, const std::string& to, std::uint64_t id) const;
  // Whether `from` may open another route: what it left unasked, and its routes,
  // stay below MAX_UNCONFIRMED.
  bool may_remember(const std::string& from) const;

  // The route that `message` (a file message) from `sender` belongs to, or null.
  RelayRoute* find(const std::string& sender, const Message& message);
  // The route of transfer `id` offered by `from`, or null.
  RelayRoute* find_offered(const std::string& from, std::uint64_t id);
  // Why relayed transfer `id` of `from` ended before the destination could confirm
  // it (cancelled, refused, a client left, its relay stalled or lingered out), once:
  // the answer to the probe that follows it. Nothing for a transfer that never had a
  // route (the server received it itself, or knows nothing of it) or whose probe
  // already passed.
  std::optional<std::string> take_unconfirmed(const std::string& from, std::uint64_t id);
  // Ends the route of transfer `id` of `from`, which was cancelled, for the probe that
  // follows it: why it was cancelled.
  std::string take_cancelled(const std::string& from, std::uint64_t id);
  // Whether `message` (a file message from `sender`, for no route) answers a relayed
  // probe whose route has ended: the probes are ours, a late answer is no news.
  bool take_late_probe_answer(const std::string& sender, const Message& message);

  // Transfers of `from` being relayed (not ended, probes not counted).
  std::size_t open_from(const std::string& from) const;

  // Where `route` takes a message from `sender`: the other end.
  static const std::string& target(const RelayRoute& route, const std::string& sender);

  // Notes what `message` does to `route` as it is routed: a rejection or a cancel ends
  // the route (a probe's also ends the transfer it follows), an end message ends the
  // transfer's sending.
  void passed(RelayRoute& route, const Message& message);

  // `name` left: removes its routes and returns those whose other end must hear of
  // it. A transfer whose end message was handed to `name` is kept, marked
  // destination_left, until its probe comes or its linger is over.
  std::vector<RelayRoute> take_routes_of(const std::string& name);

  // Removes routes whose relay was cancelled, those of transfers that no probe
  // followed whose linger is over, and probes left unanswered past
  // PROBE_ROUTE_LIMIT with the transfers they follow.
  void expire(Clock::time_point now);

  std::size_t size() const { return by_sender_.size(); }

 private:
  using Key = std::pair<std::string, std::uint64_t>;
  void remove(const Key& sender_key);
  // Remembers that the transfer of `route` ended without a confirmation.
  void unconfirmed(const RelayRoute& route, std::string why);
  void forget_unconfirmed(std::map<Key, std::string>::iterator it);

  std::map<Key, RelayRoute> by_sender_;  // (from, id)
  std::map<Key, Key> by_receiver_;       // (to, id) -> (from, id)
  std::map<Key, std::string> unconfirmed_;
  // Entries of unconfirmed_ per offering client.
  std::map<std::string, std::size_t> unconfirmed_count_;
  // (destination, probe id) of relayed probes whose route ended, oldest first.
  std::set<Key> ended_probes_;
  std::deque<Key> ended_probes_order_;
};

}  // namespace corvane
