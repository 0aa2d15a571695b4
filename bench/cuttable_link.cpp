#include "cuttable_link.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace corvane::bench {

namespace {

// The longest a thread sleeps before it looks at the stop and cut flags again.
constexpr int IDLE_WAIT_MS = 20;

sockaddr_in loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  return addr;
}

// Closes with a reset instead of an orderly end.
void close_with_reset(int fd) {
  const linger abort{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  ::close(fd);
}

}  // namespace

CuttableLink::CuttableLink() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) throw std::system_error(errno, std::generic_category(), "socket");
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

CuttableLink::~CuttableLink() {
  stop_ = true;
  acceptor_.join();
  std::lock_guard lk(mu_);
  for (auto& t : threads_) t.join();
  ::close(listener_);
}

void CuttableLink::cut_for(std::chrono::milliseconds duration) {
  cut_ = true;
  std::this_thread::sleep_for(duration);
  ++epoch_;
  cut_ = false;
}

void CuttableLink::accept_loop() {
  while (!stop_) {
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, IDLE_WAIT_MS) <= 0) continue;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    // While cut, a new connection gets no further than the cable.
    if (cut_) {
      close_with_reset(client);
      continue;
    }
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = loopback(target_port_.load());
    if (target_port_.load() == 0 || server < 0 ||
        ::connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(client);
      if (server >= 0) ::close(server);
      continue;
    }
    const int one = 1;
    ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto pair = std::make_shared<Pair>();
    pair->client = client;
    pair->server = server;
    pair->epoch = epoch_.load();
    std::lock_guard lk(mu_);
    threads_.emplace_back([this, pair] { carry(pair, pair->server, pair->client); });
    threads_.emplace_back([this, pair] { carry(pair, pair->client, pair->server); });
  }
}

// Moves bytes from `from` to `to` until `from` ends (then ends `to`'s direction
// too), either socket fails, a cut ends, or the relay stops. While the link is cut,
// nothing is read: what arrives waits in the kernel's buffers.
void CuttableLink::carry(const std::shared_ptr<Pair>& pair, int from, int to) {
  char buf[16384];
  bool reset_pair = false;
  while (!stop_) {
    if (pair->epoch != epoch_.load()) {
      reset_pair = true;
      break;
    }
    if (cut_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(IDLE_WAIT_MS));
      continue;
    }
    pollfd p{from, POLLIN, 0};
    if (::poll(&p, 1, IDLE_WAIT_MS) <= 0 || cut_) continue;
    const ssize_t n = ::read(from, buf, sizeof buf);
    if (n <= 0) {
      ::shutdown(to, SHUT_WR);
      break;
    }
    bool failed = false;
    for (ssize_t done = 0; done < n && !failed;) {
      const ssize_t w = ::send(to, buf + done, static_cast<std::size_t>(n - done), MSG_NOSIGNAL);
      if (w > 0) {
        done += w;
      } else if (errno != EINTR) {
        failed = true;
      }
    }
    if (failed) break;
  }
  // The last of the pair's two threads closes both sockets (with a reset after a cut).
  if (--pair->carrying == 0) {
    for (int fd : {pair->client, pair->server}) {
      if (reset_pair) {
        close_with_reset(fd);
      } else {
        ::close(fd);
      }
    }
  }
}

}  // namespace corvane::bench
