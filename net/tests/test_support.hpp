// Helpers for the transport tests: identities, TLS pairs on 127.0.0.1 and child
// processes. The runtime, temporary folders and log capture are corvane::testing's.
#pragma once

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <asio/ip/tcp.hpp>

#include "corvane/net/identity.hpp"
#include "corvane/net/tls.hpp"
#include "corvane/testing/log_capture.hpp"
#include "corvane/testing/runtime.hpp"
#include "corvane/testing/temp_dir.hpp"

namespace corvane::test {

// Two identities generated once per test binary.
const Identity& server_identity();
const Identity& client_identity();

// A listener on 127.0.0.1 with a free port.
asio::ip::tcp::acceptor local_listener(asio::any_io_executor ex);
std::string address_of(const asio::ip::tcp::acceptor& listener);

// Both ends of one TLS connection between our own client and server.
struct TlsPair {
  TlsEstablished server;  // fingerprint: the client's
  TlsEstablished client;  // fingerprint: the server's
};
TlsPair connect_pair(testing::Runtime& rt);

// A child process with a pipe to its standard input and one from its standard
// output and error together. Killed (by its pid) when still running at the end.
class Child {
 public:
  explicit Child(const std::vector<std::string>& argv);
  ~Child();
  void write_stdin(const std::string& bytes);
  void close_stdin();
  // Reads output until `needle` appears or `limit` passes; true when found.
  bool wait_for_output(const std::string& needle, std::chrono::milliseconds limit);
  // Closes stdin, reads everything until the process ends (killing it after
  // `limit`) and returns the output.
  std::string finish(std::chrono::milliseconds limit);
  const std::string& output() const { return out_; }

 private:
  bool read_some(std::chrono::milliseconds wait);
  int pid_ = -1;
  int in_ = -1;
  int out_fd_ = -1;
  std::string out_;
};

// Writes `bytes` to a file.
void write_file(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes);

}  // namespace corvane::test
