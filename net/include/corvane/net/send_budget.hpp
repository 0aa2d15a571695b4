// When a connection's writer may hand the next file message to its socket. On a
// link slower than this computer, whatever the kernel holds of the connection (sent
// and not yet acknowledged, or not yet sent) waits in the link's queue or in the
// kernel, and an input event written after it waits behind all of it. So a file
// message is taken only while the kernel, with that message added, holds no more
// than the path carries in its smallest round trip plus a short margin, at the rate
// the system measured for it: enough to keep the link busy, while input waits
// behind at most about that margin of file data. A file chunk larger than what
// is left of the budget goes in pieces (chunks of their own, in order: receivers
// take any chunk size). Input and control messages are never held back by it.
//
// The floor keeps a fast path (loopback, a wired LAN) at full speed while the rate
// estimate is still low (a new connection): as long as the link is not full, data
// in flight beyond rate x round trip raises the measured rate, and the budget with
// it, until the link is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace corvane {

inline constexpr std::uint64_t FILE_IN_FLIGHT_FLOOR = 16 * 1024;
// The margin over the smallest round trip, microseconds.
inline constexpr std::uint64_t FILE_IN_FLIGHT_MARGIN_US = 1000;
// The pieces a file chunk is cut into when only part of it fits.
inline constexpr std::uint64_t FILE_PIECE_BYTES = 4096;

// The budget for a path measured at `delivery_rate` bytes per second with a
// smallest round trip of `min_rtt_us`: at least FILE_IN_FLIGHT_FLOOR. Nothing (no
// limit) when the rate is not measured (0), as on systems that do not report it.
std::optional<std::uint64_t> file_in_flight_budget(std::uint64_t delivery_rate, std::uint32_t min_rtt_us);

// How many of a file message's `message_bytes` of data may be written while the
// kernel holds `unacknowledged` bytes of the connection, under `budget` (nothing:
// no limit): all of them when they fit; else, when the message is `divisible`, as
// many whole pieces as fit; else all of them once the kernel holds nothing of the
// connection; else nothing (not now).
std::optional<std::uint64_t> file_bytes_admitted(std::uint64_t unacknowledged, std::uint64_t message_bytes,
                                                 bool divisible, std::optional<std::uint64_t> budget);

}  // namespace corvane
