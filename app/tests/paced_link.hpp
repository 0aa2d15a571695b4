// A slow network link for tests: a TCP relay on 127.0.0.1 that passes one
// connection on to a server, the server's bytes at a fixed rate (the other way as
// they come). Everything it starts ends with it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace corvane::test {

// One thread accepts the single connection, connects onward and starts two pumps, one for each
// direction. The sockets stay open until the destructor has joined every thread, so no thread can
// use a descriptor number that has been reused.
class PacedLink {
 public:
  PacedLink(int server_port, std::size_t bytes_per_second) : server_port_(server_port), rate_(bytes_per_second) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname then writes back into the
    // address. Listening starts before the constructor returns, so a client can connect at once.
    socklen_t len = sizeof at;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&at), len) != 0 || ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &len) != 0)
      throw std::runtime_error("paced link: cannot listen");
    port_ = ntohs(at.sin_port);
    accepting_ = std::thread([this] { accept_one(); });
  }
  ~PacedLink() {
    // Set before the shutdowns: a pump that starts too late to have its sockets shut down sees the
    // flag and does not read.
    stop_ = true;
    // Shutting down wakes threads blocked in accept, read or send; they could not be joined
    // otherwise.
    for (int fd : {listener_, client_.load(), server_.load()})
      if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
    // Joined first because this thread fills pumps_.
    if (accepting_.joinable()) accepting_.join();
    for (auto& t : pumps_) t.join();
    for (int fd : {listener_, client_.load(), server_.load()})
      if (fd >= 0) ::close(fd);
  }
  PacedLink(const PacedLink&) = delete;
  PacedLink& operator=(const PacedLink&) = delete;

  int port() const { return port_; }

 private:
  void accept_one() {
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    client_ = client;
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<std::uint16_t>(server_port_));
    if (server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
      ::shutdown(client, SHUT_RDWR);
      // server_ has not been set yet, so the destructor would not close this socket.
      if (server >= 0) ::close(server);
      return;
    }
    server_ = server;
    pumps_.emplace_back([this, client, server] { pump(client, server, 0); });
    pumps_.emplace_back([this, client, server] { pump(server, client, rate_); });
  }

  // Copies until either end closes; `rate` 0: unpaced. The pace comes from waiting
  // until the bytes passed so far are due.
  void pump(int from, int to, std::size_t rate) {
    // Holds about a hundredth of a second of data: at 1,000,000 bytes per second that is 10,000
    // bytes. Slow rates still get 1024.
    std::vector<char> buffer(rate == 0 ? 65536 : std::max<std::size_t>(1024, rate / 100));
    const auto start = std::chrono::steady_clock::now();
    std::size_t passed = 0;
    while (!stop_) {
      const ssize_t got = ::read(from, buffer.data(), buffer.size());
      if (got <= 0) break;
      for (ssize_t done = 0; done < got;) {
        // Without MSG_NOSIGNAL, sending to a closed connection would raise SIGPIPE and end the
        // test process. A send may take only part of the data, hence the loop.
        const ssize_t put = ::send(to, buffer.data() + done, static_cast<std::size_t>(got - done), MSG_NOSIGNAL);
        if (put <= 0) {
          ::shutdown(from, SHUT_RDWR);
          return;
        }
        done += put;
      }
      passed += static_cast<std::size_t>(got);
      // The due time counts from the start, so small delays do not add up: at 1,000,000 bytes per
      // second, 10,000 bytes are due after 10 ms.
      if (rate != 0) std::this_thread::sleep_until(start + std::chrono::microseconds(passed * 1'000'000 / rate));
    }
    ::shutdown(to, SHUT_RDWR);
  }

  int server_port_;
  std::size_t rate_;
  int listener_ = -1;
  int port_ = 0;
  // Written by the accepting thread and read by the destructor; -1 means no socket yet.
  std::atomic<int> client_{-1}, server_{-1};
  std::atomic<bool> stop_{false};
  std::thread accepting_;
  std::vector<std::thread> pumps_;
};

}  // namespace corvane::test
