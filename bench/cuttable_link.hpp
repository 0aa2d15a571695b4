// A network link that can be cut, for the input soak: a TCP relay on 127.0.0.1 that
// carries each connection it accepts to a target port, byte for byte, until cut.
// While cut it carries nothing in either direction and holds what arrives, as a
// pulled cable does: neither side learns of it until its own silence limit; once the
// cut ends, every connection that was open through it is reset (a router that lost
// its state) and new ones are carried again.
//
//   CuttableLink link;                  // point the client at link.port()
//   link.forward_to(server_port);
//   link.cut_for(std::chrono::seconds(12));
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace corvane::bench {

class CuttableLink {
 public:
  // Listens on 127.0.0.1 at a port of its own. Throws std::system_error when it
  // cannot listen.
  CuttableLink();
  // Stops every thread (each notices within a few milliseconds) and closes every socket.
  ~CuttableLink();
  CuttableLink(const CuttableLink&) = delete;
  CuttableLink& operator=(const CuttableLink&) = delete;

  int port() const { return port_; }
  // Where accepted connections go: 127.0.0.1 at `port`. Connections accepted
  // before it is set are closed.
  void forward_to(int port) { target_port_ = port; }
  // Carries nothing for `duration` (blocking the caller), then resets every
  // connection that was open.
  void cut_for(std::chrono::milliseconds duration);

 private:
  // One carried connection: both sockets, closed (with a reset) by the last of its
  // two threads to end.
  struct Pair {
    int client = -1, server = -1;
    unsigned epoch = 0;  // the cuts before it was accepted
    std::atomic<int> carrying{2};
  };
  void accept_loop();
  void carry(const std::shared_ptr<Pair>& pair, int from, int to);

  std::atomic<int> target_port_{0};
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> cut_{false};
  std::atomic<unsigned> epoch_{0};  // cuts ended so far
  std::mutex mu_;                   // guards the field below
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

}  // namespace corvane::bench
