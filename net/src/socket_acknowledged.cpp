#include "socket_acknowledged.hpp"

#include <cstddef>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace corvane {

#ifdef _WIN32

namespace {

// SIO_TCP_INFO's version 0 answer (Windows 10 1703 and later). The SDK declares it
// only for builds aimed at that version and later; this program also starts on older
// ones, where the call fails and nothing is known.
struct TcpInfoV0 {
  int State;  // TCPSTATE
  ULONG Mss;
  ULONG64 ConnectionTimeMs;
  BOOLEAN TimestampsEnabled;
  ULONG RttUs;
  ULONG MinRttUs;
  ULONG BytesInFlight;
  ULONG Cwnd;
  ULONG SndWnd;
  ULONG RcvWnd;
  ULONG RcvBuf;
  ULONG64 BytesOut;
  ULONG64 BytesIn;
  ULONG BytesReordered;
  ULONG BytesRetrans;
  ULONG FastRetrans;
  ULONG DupAcksIn;
  ULONG TimeoutEpisodes;
  UCHAR SynRetrans;
};
static_assert(offsetof(TcpInfoV0, BytesOut) == 48 && sizeof(TcpInfoV0) == 88, "the system's TCP_INFO_v0 layout");
constexpr DWORD TCP_INFO_QUERY = _WSAIORW(IOC_VENDOR, 39);  // SIO_TCP_INFO

}  // namespace

std::optional<SocketSendState> socket_send_state(NativeSocket socket) {
  DWORD version = 0;
  TcpInfoV0 info{};
  DWORD returned = 0;
  if (WSAIoctl(socket, TCP_INFO_QUERY, &version, sizeof(version), &info, sizeof(info), &returned, nullptr, nullptr) !=
          0 ||
      returned < sizeof(info))
    return std::nullopt;
  // What left at least once, less what was sent again and what is still unanswered.
  // Should BytesOut leave retransmissions out, this counts fewer than were
  // acknowledged: never more.
  const std::uint64_t out = info.BytesOut;
  const std::uint64_t unanswered = static_cast<std::uint64_t>(info.BytesRetrans) + info.BytesInFlight;
  return SocketSendState{out > unanswered ? out - unanswered : 0, 0, static_cast<std::uint32_t>(info.MinRttUs)};
}

#else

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

#endif

std::optional<std::uint64_t> acknowledged_bytes(NativeSocket socket) {
  auto state = socket_send_state(socket);
  if (!state) return std::nullopt;
  return state->acknowledged;
}

}  // namespace corvane
