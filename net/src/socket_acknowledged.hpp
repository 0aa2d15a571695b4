// How many bytes written to a TCP socket the peer's TCP has acknowledged, as the
// system counts them: Linux's tcp_info (tcpi_bytes_acked), Windows' SIO_TCP_INFO.
// Unlike the length of the send queue, the count stays true when the connection
// is reset (the system then drops what was never acknowledged).
#pragma once

#include <cstdint>
#include <optional>

#ifdef _WIN32
#include <winsock2.h>
#endif

namespace corvane {

#ifdef _WIN32
using NativeSocket = SOCKET;
#else
using NativeSocket = int;
#endif

// The bytes of `socket` acknowledged by the peer so far, or nothing when the system
// cannot tell. The count may include the connection's opening (Linux counts the
// SYN of the side that connected): take the difference from a count read before
// the first byte was written.
std::optional<std::uint64_t> acknowledged_bytes(NativeSocket socket);

}  // namespace corvane
