#include "test_support.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

extern char** environ;

namespace corvane::test {

Runtime::Runtime(int threads) : work_(io_.get_executor()) {
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { io_.run(); });
}

Runtime::~Runtime() {
  work_.reset();
  io_.stop();
  for (auto& t : threads_) t.join();
}

const Identity& server_identity() {
  static const Identity id = *generate_identity("test-server");
  return id;
}

const Identity& client_identity() {
  static const Identity id = *generate_identity("test-client");
  return id;
}

asio::ip::tcp::acceptor local_listener(asio::any_io_executor ex) {
  return asio::ip::tcp::acceptor(ex, {asio::ip::make_address("127.0.0.1"), 0});
}

std::string address_of(const asio::ip::tcp::acceptor& listener) {
  return "127.0.0.1:" + std::to_string(listener.local_endpoint().port());
}

TlsPair connect_pair(Runtime& rt) {
  auto listener = local_listener(rt.executor());
  auto config = ServerTlsConfig::create(server_identity());
  if (!config) throw std::runtime_error(config.error().display());
  auto server = rt.start(tls_accept(listener, *config));
  auto client = rt.run(tls_connect(rt.executor(), address_of(listener), client_identity(), server_identity().fingerprint()));
  if (!client) throw std::runtime_error(client.error().display());
  if (server.wait_for(std::chrono::seconds(10)) != std::future_status::ready) throw std::runtime_error("accept timed out");
  auto accepted = server.get();
  if (!accepted) throw std::runtime_error(accepted.error().display());
  return {std::move(*accepted), std::move(*client)};
}

TempDir::TempDir() {
  std::random_device rd;
  path_ = std::filesystem::temp_directory_path() / ("corvane-net-" + std::to_string(rd()) + std::to_string(rd()));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

Child::Child(const std::vector<std::string>& argv) {
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, out[1], 2);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int rc = ::posix_spawnp(&pid_, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(in[0]);
  ::close(out[1]);
  in_ = in[1];
  out_fd_ = out[0];
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
}

Child::~Child() {
  close_stdin();
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (out_fd_ >= 0) ::close(out_fd_);
}

void Child::write_stdin(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(in_, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

void Child::close_stdin() {
  if (in_ >= 0) ::close(in_);
  in_ = -1;
}

bool Child::read_some(std::chrono::milliseconds wait) {
  pollfd p{out_fd_, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return true;
  char buf[4096];
  ssize_t n = ::read(out_fd_, buf, sizeof buf);
  if (n <= 0) return false;
  out_.append(buf, static_cast<std::size_t>(n));
  return true;
}

bool Child::wait_for_output(const std::string& needle, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (out_.find(needle) == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    if (!read_some(std::min(left, std::chrono::milliseconds(100)))) return out_.find(needle) != std::string::npos;
  }
  return true;
}

std::string Child::finish(std::chrono::milliseconds limit) {
  close_stdin();
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (!read_some(std::chrono::milliseconds(100))) break;
  }
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  return out_;
}

void write_file(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

namespace {
using Ring = spdlog::sinks::ringbuffer_sink_mt;
}

LogCapture::LogCapture() {
  previous_ = spdlog::get("corvane::server");
  spdlog::drop("corvane::server");
  auto ring = std::make_shared<Ring>(4096);
  ring->set_pattern("%l|%v");
  auto logger = std::make_shared<spdlog::logger>("corvane::server", ring);
  logger->set_level(spdlog::level::trace);
  spdlog::register_logger(logger);
  sink_ = ring;
}

LogCapture::~LogCapture() {
  spdlog::drop("corvane::server");
  if (previous_) spdlog::register_logger(previous_);
}

std::vector<std::string> LogCapture::lines() const {
  auto lines = std::static_pointer_cast<Ring>(sink_)->last_formatted();
  for (auto& l : lines)
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
  return lines;
}

}  // namespace corvane::test
