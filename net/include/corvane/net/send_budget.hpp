// When a connection's writer may hand the next file message to its socket. On a
// link slower than this computer, whatever the kernel holds of the connection (sent
// and not yet acknowledged, or not yet sent) waits in the link's queue or in the
// kernel, and an input event written after it waits behind all of it. So a file
// message is taken only while the kernel, with that message added, holds no more
// than the path carries in its smallest round trip plus a short margin, at the rate
// the system measured for it: enough to keep the link busy, while input waits
// behind at most about that margin of file data. Input and control messages are
// never held back by it.
//
// The floor keeps a fast path (loopback, a wired LAN) at full speed while the rate
// estimate is still low (a new connection): as long as the link is not full, data
// in flight beyond rate x round trip raises the measured rate, and the budget with
// it, until the link is. A message is always admitted once the kernel holds nothing
// of the connection, so a message larger than the budget still goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace corvane {

inline constexpr std::uint64_t FILE_IN_FLIGHT_FLOOR = 16 * 1024;
// The margin over the smallest round trip, microseconds.
inline constexpr std::uint64_t FILE_IN_FLIGHT_MARGIN_US = 2000;

// The budget for a path measured at `delivery_rate` bytes per second with a
// smallest round trip of `min_rtt_us`: at least FILE_IN_FLIGHT_FLOOR. Nothing (no
// limit) when the rate is not measured (0), as on systems that do not report it.
std::optional<std::uint64_t> file_in_flight_budget(std::uint64_t delivery_rate, std::uint32_t min_rtt_us);

// Whether a file message of `message_bytes` may be written while the kernel holds
// `unacknowledged` bytes of the connection, under `budget` (nothing: no limit).
bool file_message_admitted(std::uint64_t unacknowledged, std::uint64_t message_bytes,
                           std::optional<std::uint64_t> budget);

}  // namespace corvane
