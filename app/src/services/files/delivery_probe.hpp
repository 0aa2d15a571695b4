// How a sender learns that its file arrived, within a protocol that has no message
// for a completed transfer. Right after a transfer's end message the sender offers a
// "probe": an offer with an empty name and size 0, whose id is the transfer's id with
// its top bit flipped. A receiver creates nothing for it: it refuses it ("unsafe file
// name", as any receiver refuses an offer without a name) when it stored that
// transfer whole, and cancels it ("transfer not known to '{}'") when it did not
// (kept_transfers.hpp). A receiver handles one connection's file messages in order
// and answers in order, so the probe's answer comes only after the receiver has
// finished the transfer's end: after its cancel, if the final check failed or the
// file could not be stored. The probe's refusal without a cancel before it therefore
// means the file is whole under its final name. (Earlier receivers refused every
// probe; a cancel before the refusal still tells a failure.)
//
// Between two clients the server relays the probe like any offer. It keeps the
// transfer's route until the probe's answer has come back (so a late cancel still
// reaches the sender) and answers the probe with a cancel itself when the transfer
// ended before it could be confirmed, so that nothing else can pass for a
// confirmation; a probe it knows nothing of reaches its own receiving, which
// answers it like any receiver.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "corvane/proto/message.hpp"

namespace corvane {

inline constexpr std::uint64_t PROBE_ID_BIT = 1ull << 63;

// The probe that follows transfer `id` to `to`.
inline msg::FileOffer delivery_probe(std::uint64_t id, std::optional<std::string> to) {
  return msg::FileOffer{id ^ PROBE_ID_BIT, std::string(), 0, std::move(to)};
}

inline bool is_delivery_probe(const msg::FileOffer& offer) { return offer.name.empty() && offer.size == 0; }

// The probe a sender queues before its first transfer to a direct peer: a probe for
// no transfer (id 0). A peer that refuses or cancels it answers probes, so its
// answer to a transfer's probe is awaited; for a peer that ignores it, the sender
// also trusts the acknowledgements of the peer's TCP (file_sender.hpp). Learning it
// up front keeps a proxy that acknowledges on the receiver's behalf (a paced link)
// from passing for the receiver.
inline msg::FileOffer greeting_probe() { return delivery_probe(0, std::nullopt); }
inline constexpr std::uint64_t GREETING_ID = PROBE_ID_BIT;

// The transfer a probe follows.
inline std::uint64_t probed_transfer(std::uint64_t probe_id) { return probe_id ^ PROBE_ID_BIT; }

}  // namespace corvane
