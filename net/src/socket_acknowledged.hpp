// What the system knows of a TCP socket's sending: how many bytes written to it the
// peer's TCP has acknowledged (Linux's tcp_info tcpi_bytes_acked, Windows'
// SIO_TCP_INFO), and the rate and round trip the system measures for the path.
// Unlike the length of the send queue, the count stays true when the connection
// is reset (the system then drops what was never acknowledged).
//
// posix_socket_acknowledged.cpp and win32_socket_acknowledged.cpp read the system's
// answer; CMake builds the target system's.
#pragma once

#include <asio/ip/tcp.hpp>

#include <cstdint>
#include <optional>

namespace corvane {

// The system's socket: a descriptor, or a SOCKET on Windows.
using NativeSocket = asio::ip::tcp::socket::native_handle_type;

// The bytes of `socket` acknowledged by the peer so far, or nothing when the system
// cannot tell. The count may include the connection's opening (Linux counts the
// SYN of the side that connected): take the difference from a count read before
// the first byte was written.
std::optional<std::uint64_t> acknowledged_bytes(NativeSocket socket);

// The acknowledged count of acknowledged_bytes together with what the system
// measured of the path, read at once.
struct SocketSendState {
  std::uint64_t acknowledged = 0;
  std::uint64_t delivery_rate = 0;  // bytes per second the peer recently acknowledged; 0: not measured
  std::uint32_t min_rtt_us = 0;     // the smallest round trip seen, microseconds; 0: not measured
};
// Nothing when the system cannot tell. Windows reports no delivery rate: 0 there.
std::optional<SocketSendState> socket_send_state(NativeSocket socket);

}  // namespace corvane
