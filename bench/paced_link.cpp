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

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <system_error>

namespace corvane::bench {

namespace {

using Clock = std::chrono::steady_clock;

// What one full TCP segment carries, and what it costs on an Ethernet wire:
// 1448 + 32 (TCP with timestamps) + 20 (IP) + 14 + 4 (Ethernet header and FCS)
// + 8 + 12 (preamble and inter-frame gap).
constexpr std::size_t SEGMENT = 1448;
constexpr std::size_t SEGMENT_OVERHEAD = 90;

// The kernel's own buffers on each side of the relay stay small beside the link's
// queue, so that the queue is where the bytes wait: the receive side half of it,
// a window that lets the sender keep the queue full without a wake-up of the relay
// for every few kilobytes, the send side a quarter (Linux doubles both).
int receive_buffer(std::size_t queue) { return static_cast<int>(std::max<std::size_t>(queue / 2, 4096)); }
int send_buffer(std::size_t queue) { return static_cast<int>(std::max<std::size_t>(queue / 4, 4096)); }

// The longest a carrying thread sleeps before it looks at the stop flag again.
constexpr auto IDLE_WAIT = std::chrono::milliseconds(20);

[[noreturn]] void fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

// Small buffers (above), no delay for small writes, and segments of an Ethernet
// link's size: with loopback's own (64 KiB) the small send buffer holds a single
// segment, which the receiver acknowledges only when its delayed acknowledgement
// runs out (40 ms), so the link would stand still that long again and again, as no
// link does.
void small_buffers(int fd, std::size_t queue) {
  const int receive = receive_buffer(queue), send = send_buffer(queue);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive, sizeof receive);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &send, sizeof send);
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  const int segment = static_cast<int>(SEGMENT);
  ::setsockopt(fd, IPPROTO_TCP, TCP_MAXSEG, &segment, sizeof segment);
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
  small_buffers(listener_, queue_);  // accepted sockets inherit them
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
    small_buffers(server, queue_);  // before connecting, so that the window is sized for them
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
// `to`'s direction too), either socket fails, or the relay stops. The queue is a
// ring of bytes; each segment in it is due once the link has carried it. The
// thread wakes when the next segment is due (not sooner than MIN_SLEEP after the
// last time, handing on everything due by then), and reads only when a good part
// of the queue is free, so that it keeps up with a fast link on a busy machine.
void PacedLink::carry(int from, int to, std::atomic<std::uint64_t>* counted) {
  ::prctl(PR_SET_TIMERSLACK, 1UL);  // wake-ups on time, to the microsecond
  constexpr auto MIN_SLEEP = std::chrono::microseconds(50);
  struct Segment {
    Clock::time_point due;  // when the link has carried it
    std::size_t size;
  };
  std::vector<char> ring(queue_);
  std::size_t head = 0;    // where the oldest byte not yet handed on lies
  std::size_t queued = 0;  // bytes in the ring
  std::deque<Segment> segments;
  std::size_t written = 0;  // of segments.front(), already handed on
  const std::size_t read_room = std::max<std::size_t>(queue_ / 4, 1);
  bool ended = false;  // `from` reached its end
  auto link_free = Clock::now();
  const double seconds_per_byte = 8.0 / rate_;

  // The ring's bytes from offset `at` (from the head) for `n` bytes, as at most two pieces.
  auto pieces = [&](std::size_t at, std::size_t n, iovec* iov) {
    const std::size_t start = (head + at) % ring.size();
    const std::size_t first = std::min(n, ring.size() - start);
    iov[0] = {ring.data() + start, first};
    iov[1] = {ring.data(), n - first};
    return n > first ? 2 : 1;
  };

  while (!stop_) {
    auto now = Clock::now();
    // Hand on what the link has carried, as far as `to` takes it.
    bool blocked = false;
    std::size_t due = 0;
    for (const auto& seg : segments) {
      if (seg.due > now) break;
      due += seg.size;
    }
    due -= written;
    if (due > 0) {
      iovec iov[2];
      const int n = pieces(0, due, iov);
      const ssize_t w = ::writev(to, iov, n);
      if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return;
      const std::size_t done = w < 0 ? 0 : static_cast<std::size_t>(w);
      blocked = done < due;
      if (counted) counted->fetch_add(done);
      head = (head + done) % ring.size();
      queued -= done;
      std::size_t left = done;
      while (left > 0) {
        const std::size_t rest = segments.front().size - written;
        if (left < rest) {
          written += left;
          break;
        }
        left -= rest;
        segments.pop_front();
        written = 0;
      }
    }
    if (ended && queued == 0) {
      ::shutdown(to, SHUT_WR);
      return;
    }

    const bool room = !ended && (queued == 0 || ring.size() - queued >= read_room);
    pollfd fds[2];
    nfds_t nfds = 0;
    if (room) fds[nfds++] = {from, POLLIN, 0};
    if (blocked) fds[nfds++] = {to, POLLOUT, 0};
    // Until the next segment not yet due (when `to` took everything due).
    Clock::duration wait = IDLE_WAIT;
    if (!blocked) {
      for (const auto& seg : segments) {
        if (seg.due <= now) continue;
        wait = std::min<Clock::duration>(IDLE_WAIT, std::max<Clock::duration>(seg.due - now, MIN_SLEEP));
        break;
      }
    }
    const timespec ts = timespec_of(wait);
    if (::ppoll(fds, nfds, &ts, nullptr) < 0 && errno != EINTR) return;
    if (!room || (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;

    iovec iov[2];
    const int pieces_n = pieces(queued, ring.size() - queued, iov);
    const ssize_t r = ::readv(from, iov, pieces_n);
    if (r == 0 || (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      ended = true;
      continue;
    }
    if (r < 0) continue;
    queued += static_cast<std::size_t>(r);
    // The link carries the bytes one segment after another, each once the one
    // before it is through.
    now = Clock::now();
    if (link_free < now) link_free = now;
    for (std::size_t at = 0; at < static_cast<std::size_t>(r); at += SEGMENT) {
      const std::size_t n = std::min(SEGMENT, static_cast<std::size_t>(r) - at);
      link_free += std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>(static_cast<double>(n + SEGMENT_OVERHEAD) * seconds_per_byte));
      segments.push_back({link_free, n});
    }
  }
}

double raw_link_mbps(double bits_per_second, std::size_t queue_bytes, std::chrono::milliseconds duration) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) fail("socket");
  sockaddr_in addr = loopback(0);
  socklen_t len = sizeof addr;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || ::listen(listener, 1) != 0) {
    const int e = errno;
    ::close(listener);
    throw std::system_error(e, std::generic_category(), "listening on 127.0.0.1");
  }
  PacedLink link(bits_per_second, queue_bytes);
  link.forward_to(ntohs(addr.sin_port));
  const int sender = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to = loopback(link.port());
  if (sender < 0 || ::connect(sender, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    const int e = errno;
    if (sender >= 0) ::close(sender);
    ::close(listener);
    throw std::system_error(e, std::generic_category(), "connecting to the link");
  }
  // The relay connects on to the listener once it has accepted.
  pollfd lp{listener, POLLIN, 0};
  const int receiver = ::poll(&lp, 1, 10000) == 1 ? ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
  ::close(listener);
  if (receiver < 0) {
    ::close(sender);
    throw std::system_error(ETIMEDOUT, std::generic_category(), "the link did not connect on");
  }

  // The receiver counts what arrives from its first byte until the sender's end,
  // each wait bounded.
  std::uint64_t got = 0;
  Clock::time_point first{}, last{};
  std::thread reading([&] {
    std::vector<char> buffer(1 << 16);
    for (;;) {
      pollfd p{receiver, POLLIN, 0};
      if (::poll(&p, 1, 5000) != 1) return;
      const ssize_t n = ::read(receiver, buffer.data(), buffer.size());
      if (n <= 0) return;
      last = Clock::now();
      if (got == 0) first = last;
      got += static_cast<std::uint64_t>(n);
    }
  });
  const std::vector<char> block(1 << 16, 'x');
  const auto until = Clock::now() + duration;
  while (Clock::now() < until) {
    pollfd p{sender, POLLOUT, 0};
    if (::poll(&p, 1, 100) != 1) continue;
    if (::send(sender, block.data(), block.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN) break;
  }
  ::shutdown(sender, SHUT_WR);
  reading.join();
  ::close(sender);
  ::close(receiver);
  const double seconds = std::chrono::duration<double>(last - first).count();
  return seconds > 0 ? static_cast<double>(got) / 1e6 / seconds : 0;
}

}  // namespace corvane::bench
