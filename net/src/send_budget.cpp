/*
 * Derives a limit on unacknowledged bytes from a connection's measured rate and round trip, then
 * decides how much of the next message fits under it.
 */
#include "corvane/net/send_budget.hpp"

#include <algorithm>

namespace corvane {

std::optional<std::uint64_t> file_in_flight_budget(std::uint64_t delivery_rate, std::uint32_t min_rtt_us) {
  if (delivery_rate == 0) return std::nullopt;
  // At 2,500,000 bytes per second and a 30,000 µs window, the sum below is 60,000 + 15,000 =
  // 75,000 bytes.
  const std::uint64_t window_us = std::uint64_t{min_rtt_us} + FILE_IN_FLIGHT_MARGIN_US;
  // Whole bytes per microsecond first: no overflow for any rate a link reaches.
  const std::uint64_t bytes = delivery_rate / 1'000'000 * window_us + delivery_rate % 1'000'000 * window_us / 1'000'000;
  return std::max(bytes, FILE_IN_FLIGHT_FLOOR);
}

std::optional<std::uint64_t> file_bytes_admitted(std::uint64_t unacknowledged, std::uint64_t message_bytes,
                                                 bool divisible, std::optional<std::uint64_t> budget) {
  if (!budget || unacknowledged + message_bytes <= *budget) return message_bytes;
  const std::uint64_t room = *budget > unacknowledged ? *budget - unacknowledged : 0;
  const std::uint64_t pieces = room / FILE_PIECE_BYTES * FILE_PIECE_BYTES;
  if (divisible && pieces > 0) return pieces;
  // With nothing in flight no acknowledgement can free more room, so waiting would never end.
  if (unacknowledged == 0) return message_bytes;
  return std::nullopt;
}

}  // namespace corvane
