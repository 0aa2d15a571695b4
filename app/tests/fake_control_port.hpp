// A one-connection stand-in for a running instance's control port on 127.0.0.1.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvane::test {

class FakeControlPort {
 public:
  // Binds 127.0.0.1:`port` (0: any free port) without listening, so a connection
  // attempt is refused. A port that another program holds is tried again until
  // it is free or `wait` has passed (bound() tells).
  explicit FakeControlPort(std::uint16_t port = 0, std::chrono::milliseconds wait = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (!try_bind(port) && std::chrono::steady_clock::now() < deadline) ::poll(nullptr, 0, 50);
  }
  ~FakeControlPort() {
    if (server_.joinable()) server_.join();
    if (fd_ >= 0) ::close(fd_);
  }

  bool bound() const { return fd_ >= 0; }
  std::uint16_t port() const { return port_; }

  // Starts listening and serves one connection: reads the request line and answers
  // with `reply` (written as given), then closes. Gives up after 20 seconds.
  void serve_once(std::string reply) {
    ::listen(fd_, 4);
    server_ = std::thread([this, reply = std::move(reply)] {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20000) != 1) return;
      const int conn = ::accept(fd_, nullptr, nullptr);
      if (conn < 0) return;
      std::string line;
      char buf[1024];
      while (line.find('\n') == std::string::npos && line.size() < 65536) {
        pollfd c{conn, POLLIN, 0};
        if (::poll(&c, 1, 20000) != 1) break;
        const ssize_t got = ::read(conn, buf, sizeof buf);
        if (got <= 0) break;
        line.append(buf, static_cast<std::size_t>(got));
      }
      request_ = line;
      if (!reply.empty()) (void)::write(conn, reply.data(), reply.size());
      ::close(conn);
    });
  }

  // The request line received (after the server thread has finished).
  std::string request() {
    if (server_.joinable()) server_.join();
    return request_;
  }

 private:
  bool try_bind(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(fd_);
      fd_ = -1;
      return false;
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    return true;
  }

  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::thread server_;
  std::string request_;
};

}  // namespace corvane::test
