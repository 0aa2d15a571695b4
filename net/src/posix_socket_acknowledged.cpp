// socket_send_state on Linux: the kernel's tcp_info.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstddef>

#include "socket_acknowledged.hpp"

namespace corvane {
namespace {

// The C library's tcp_info stops before the byte counters the kernel appends
// (Linux 4.1 and later); the kernel's own header clashes with the C library's, which
// Asio includes. The kernel only ever appends to this structure, so the counters
// follow the C library's copy at fixed places.
struct KernelTcpInfo {
  struct tcp_info base;
  std::uint64_t pacing_rate;
  std::uint64_t max_pacing_rate;
  std::uint64_t bytes_acked;
  std::uint64_t bytes_received;
  std::uint32_t segs_out;
  std::uint32_t segs_in;
  std::uint32_t notsent_bytes;
  std::uint32_t min_rtt;  // Linux 4.6
  std::uint32_t data_segs_in;
  std::uint32_t data_segs_out;
  std::uint64_t delivery_rate;  // Linux 4.9
};
static_assert(offsetof(KernelTcpInfo, bytes_acked) == 120, "the kernel's tcpi_bytes_acked sits at byte 120");
static_assert(offsetof(KernelTcpInfo, min_rtt) == 148, "the kernel's tcpi_min_rtt sits at byte 148");
static_assert(offsetof(KernelTcpInfo, delivery_rate) == 160, "the kernel's tcpi_delivery_rate sits at byte 160");

}  // namespace

std::optional<SocketSendState> socket_send_state(NativeSocket socket) {
  KernelTcpInfo info{};
  socklen_t length = sizeof(info);
  if (::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
      length < offsetof(KernelTcpInfo, bytes_acked) + sizeof(info.bytes_acked))
    return std::nullopt;
  SocketSendState state{info.bytes_acked, 0, 0};
  // An older kernel fills less; what it leaves out stays unmeasured.
  if (length >= offsetof(KernelTcpInfo, delivery_rate) + sizeof(info.delivery_rate)) {
    state.delivery_rate = info.delivery_rate;
    state.min_rtt_us = info.min_rtt;
  }
  return state;
}

}  // namespace corvane
