#include "paced_link.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <deque>
#include <string>
#include <system_error>

namespace corvane::bench {

namespace {

using Clock = std::chrono::steady_clock;

// What one full TCP segment carries, and what it costs on an Ethernet wire:
// 1448 + 32 (TCP with timestamps) + 20 (IP) + 14 + 4 (Ethernet header and FCS)
// + 8 + 12 (preamble and inter-frame gap).
constexpr std::size_t SEGMENT = 1448;
constexpr std::size_t SEGMENT_OVERHEAD = 90;

// The kernel's own buffers on each side of the relay stay small, so that the
// link's queue is where the bytes wait.
constexpr int SOCKET_BUFFER = 8 * 1024;

// The longest a carrying thread sleeps before it looks at the stop flag again.
constexpr auto IDLE_WAIT = std::chrono::milliseconds(20);

[[noreturn]] void fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

void small_buffers(int fd) {
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &SOCKET_BUFFER, sizeof SOCKET_BUFFER);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &SOCKET_BUFFER, sizeof SOCKET_BUFFER);
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

sockaddr_in loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  return addr;
}

timespec timespec_of(Clock::duration d) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
  return {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

}  // namespace

PacedLink::PacedLink(double bits_per_second, std::size_t queue_bytes) : rate_(bits_per_second), queue_(queue_bytes) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) fail("socket");
  small_buffers(listener_);  // accepted sockets inherit them
  sockaddr_in addr = loopback(0);
  socklen_t len = sizeof addr;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || ::listen(listener_, 8) != 0) {
    const int e = errno;
    ::close(listener_);
    throw std::system_error(e, std::generic_category(), "listening on 127.0.0.1");
  }
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

PacedLink::~PacedLink() {
  stop_ = true;
  acceptor_.join();
  std::lock_guard lk(mu_);
  for (auto& t : threads_) t.join();
  for (int fd : sockets_) ::close(fd);
  ::close(listener_);
}

void PacedLink::accept_loop() {
  while (!stop_) {
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(IDLE_WAIT.count())) <= 0) continue;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (client < 0) continue;
    const int target = target_port_.load();
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = loopback(target);
    if (target == 0 || server < 0) {
      ::close(client);
      if (server >= 0) ::close(server);
      continue;
    }
    small_buffers(server);  // before connecting, so that the window is sized for them
    if (::connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(client);
      ::close(server);
      continue;
    }
    const int on = 1;
    ::ioctl(server, FIONBIO, &on);
    std::lock_guard lk(mu_);
    sockets_.push_back(client);
    sockets_.push_back(server);
    threads_.emplace_back([this, server, client] { carry(server, client, &down_); });
    threads_.emplace_back([this, server, client] { carry(client, server, nullptr); });
  }
}

// Moves bytes from `from` to `to` through the link until `from` ends (then ends
// `to`'s direction too), either socket fails, or the relay stops.
void PacedLink::carry(int from, int to, std::atomic<std::uint64_t>* counted) {
  ::prctl(PR_SET_TIMERSLACK, 1UL);  // wake-ups on time, to the microsecond
  struct Segment {
    Clock::time_point due;  // when the link has carried it
    std::string bytes;
  };
  std::deque<Segment> queue;
  std::size_t queued = 0;   // bytes in `queue`
  std::size_t written = 0;  // of queue.front(), already handed on
  bool ended = false;       // `from` reached its end
  auto link_free = Clock::now();
  const double seconds_per_byte = 8.0 / rate_;
  std::string buffer(64 * 1024, '\0');

  while (!stop_) {
    auto now = Clock::now();
    // Hand on what the link has carried, as far as `to` takes it.
    bool blocked = false;
    while (!queue.empty() && queue.front().due <= now) {
      iovec iov[64];
      int n = 0;
      for (auto it = queue.begin(); it != queue.end() && it->due <= now && n < 64; ++it, ++n) {
        const std::size_t skip = n == 0 ? written : 0;
        iov[n] = {it->bytes.data() + skip, it->bytes.size() - skip};
      }
      const ssize_t w = ::writev(to, iov, n);
      if (w < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
          blocked = true;
          break;
        }
        return;
      }
      if (counted) counted->fetch_add(static_cast<std::uint64_t>(w));
      std::size_t left = static_cast<std::size_t>(w);
      while (left > 0) {
        const std::size_t rest = queue.front().bytes.size() - written;
        if (left < rest) {
          written += left;
          break;
        }
        left -= rest;
        queued -= queue.front().bytes.size();
        queue.pop_front();
        written = 0;
      }
    }
    if (ended && queue.empty()) {
      ::shutdown(to, SHUT_WR);
      return;
    }

    const bool room = !ended && queued < queue_;
    pollfd fds[2];
    nfds_t nfds = 0;
    if (room) fds[nfds++] = {from, POLLIN, 0};
    if (blocked) fds[nfds++] = {to, POLLOUT, 0};
    Clock::duration wait = IDLE_WAIT;
    if (!blocked && !queue.empty()) wait = std::min<Clock::duration>(wait, queue.front().due - now);
    const timespec ts = timespec_of(std::max<Clock::duration>(wait, Clock::duration::zero()));
    if (::ppoll(fds, nfds, &ts, nullptr) < 0 && errno != EINTR) return;
    if (!room || (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;

    const ssize_t r = ::read(from, buffer.data(), std::min(buffer.size(), queue_ - queued));
    if (r == 0 || (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      ended = true;
      continue;
    }
    if (r < 0) continue;
    // The link carries the bytes one segment after another, each once the one
    // before it is through.
    now = Clock::now();
    if (link_free < now) link_free = now;
    for (std::size_t at = 0; at < static_cast<std::size_t>(r); at += SEGMENT) {
      const std::size_t n = std::min(SEGMENT, static_cast<std::size_t>(r) - at);
      link_free += std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>(static_cast<double>(n + SEGMENT_OVERHEAD) * seconds_per_byte));
      queue.push_back({link_free, std::string(buffer.data() + at, n)});
    }
    queued += static_cast<std::size_t>(r);
  }
}

}  // namespace corvane::bench
