// The time limit of a connection's reads: one timer for the connection's life,
// which ends a read that has waited past its deadline (TlsConnection::interrupt_read).
// Use it on the connection's strand only.
#pragma once

#include <chrono>
#include <memory>

#include <asio/any_io_executor.hpp>

#include "corvane/net/tls_connection.hpp"

namespace corvane {

class SilenceWatch {
 public:
  SilenceWatch(asio::any_io_executor strand, std::shared_ptr<TlsConnection> conn);
  ~SilenceWatch();
  SilenceWatch(const SilenceWatch&) = delete;
  SilenceWatch& operator=(const SilenceWatch&) = delete;

  // A read starts that may wait until `deadline`.
  void read_until(std::chrono::steady_clock::time_point deadline);
  // The read has returned. True when the watch interrupted it.
  bool read_done();

 private:
  struct State;
  static void arm(const std::shared_ptr<State>& s);
  std::shared_ptr<State> s_;
};

}  // namespace corvane
