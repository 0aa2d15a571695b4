// A network link for the benchmarks: a TCP relay on 127.0.0.1 that carries each
// connection it accepts to a target port as one link of a given rate would.
//
// Each direction is a queue of at most `queue_bytes` that the link empties at its
// rate: bytes are taken from the sending side only while the queue has room (so a
// fast sender waits, as TCP makes it wait behind a real link's queue) and handed to
// the other side when the link has carried them. Every 1448 bytes carried cost
// 1538 bytes of the link's time, what Ethernet, IP and TCP add to a full segment
// (preamble and gap included), so a file cannot move faster than about 94% of the
// rate, as on a real wire; the relay's connections carry segments of that size.
// The kernel buffers of the relay's own sockets add about three quarters of the
// queue again (half of it as the receive window, a quarter on the way out). There is no propagation delay: a LAN's is
// far below what is measured here.
//
//   PacedLink link(100e6, 16 * 1024);
//   link.forward_to(server_port);           // then point the client at link.port()
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace corvane::bench {

class PacedLink {
 public:
  // Listens on 127.0.0.1 at a port of its own and starts accepting. Throws
  // std::system_error when it cannot listen.
  PacedLink(double bits_per_second, std::size_t queue_bytes);
  // Stops every thread (each notices within a few milliseconds) and closes every socket.
  ~PacedLink();
  PacedLink(const PacedLink&) = delete;
  PacedLink& operator=(const PacedLink&) = delete;

  int port() const { return port_; }
  // Where accepted connections go: 127.0.0.1 at `port`. Connections accepted
  // before it is set are closed.
  void forward_to(int port) { target_port_ = port; }

  double bits_per_second() const { return rate_; }
  std::size_t queue_bytes() const { return queue_; }
  // Bytes carried towards the connecting side so far, over every connection.
  std::uint64_t bytes_down() const { return down_.load(); }

 private:
  void accept_loop();
  void carry(int from, int to, std::atomic<std::uint64_t>* counted);

  double rate_;
  std::size_t queue_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<int> target_port_{0};
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> down_{0};
  std::mutex mu_;  // guards the fields below
  std::vector<int> sockets_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

// A baseline for a link: plain TCP bytes streamed through a fresh PacedLink of
// the same rate and queue for `duration`, as fast as the relay carries them on
// this machine at this moment; in MB/s. Throws std::system_error when a socket
// cannot be set up.
double raw_link_mbps(double bits_per_second, std::size_t queue_bytes, std::chrono::milliseconds duration);

}  // namespace corvane::bench
