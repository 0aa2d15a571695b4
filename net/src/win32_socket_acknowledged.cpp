// socket_send_state on Windows: SIO_TCP_INFO.
#include <winsock2.h>

#include <cstddef>

#include "socket_acknowledged.hpp"

namespace corvane {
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

}  // namespace corvane
