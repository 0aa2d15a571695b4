#include "test_support.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>


extern char** environ;

namespace corvane::test {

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

TlsPair connect_pair(testing::Runtime& rt) {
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

}  // namespace corvane::test
