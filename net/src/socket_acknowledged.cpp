#include "socket_acknowledged.hpp"

#include <cstddef>

#ifdef _WIN32
#include <mstcpip.h>
#include <ws2tcpip.h>
#else
// The kernel's own tcp_info: the C library's copy lacks the byte counters.
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace corvane {

#ifdef _WIN32

std::optional<std::uint64_t> acknowledged_bytes(NativeSocket socket) {
  DWORD version = 0;
  TCP_INFO_v0 info{};
  DWORD returned = 0;
  if (WSAIoctl(socket, SIO_TCP_INFO, &version, sizeof(version), &info, sizeof(info), &returned, nullptr, nullptr) != 0 ||
      returned < sizeof(info))
    return std::nullopt;
  // What left at least once, less what was sent again and what is still unanswered.
  // Should BytesOut leave retransmissions out, this counts fewer than were
  // acknowledged: never more.
  const std::uint64_t out = info.BytesOut;
  const std::uint64_t unanswered = static_cast<std::uint64_t>(info.BytesRetrans) + info.BytesInFlight;
  return out > unanswered ? out - unanswered : 0;
}

#else

std::optional<std::uint64_t> acknowledged_bytes(NativeSocket socket) {
  struct tcp_info info {};
  socklen_t length = sizeof(info);
  if (::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
      length < offsetof(struct tcp_info, tcpi_bytes_acked) + sizeof(info.tcpi_bytes_acked))
    return std::nullopt;
  return info.tcpi_bytes_acked;
}

#endif

}  // namespace corvane
