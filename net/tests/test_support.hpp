// Helpers for the transport tests: a threaded runtime, TLS pairs on 127.0.0.1,
// temporary folders, child processes and captured log lines.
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

#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/use_future.hpp>
#include <spdlog/logger.h>

#include "corvane/net/identity.hpp"
#include "corvane/net/tls.hpp"

namespace corvane::test {

// An io_context run by several threads, as the program runs it.
class Runtime {
 public:
  explicit Runtime(int threads = 4);
  ~Runtime();
  asio::any_io_executor executor() { return io_.get_executor(); }
  asio::io_context& io() { return io_; }

  // Runs `task` on the runtime and waits for its result; throws after `limit`.
  template <typename T>
  T run(asio::awaitable<T> task, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    auto fut = asio::co_spawn(io_, std::move(task), asio::use_future);
    if (fut.wait_for(limit) != std::future_status::ready) throw std::runtime_error("test task timed out");
    return fut.get();
  }
  template <typename T>
  std::future<T> start(asio::awaitable<T> task) {
    return asio::co_spawn(io_, std::move(task), asio::use_future);
  }

 private:
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  std::vector<std::thread> threads_;
};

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
TlsPair connect_pair(Runtime& rt);

// A fresh temporary folder, removed with its contents at the end of scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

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

// Captures the lines of the "corvane::server" target while alive.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  std::vector<std::string> lines() const;  // "level|message"

 private:
  std::shared_ptr<spdlog::logger> previous_;
  std::shared_ptr<void> sink_;
};

}  // namespace corvane::test
