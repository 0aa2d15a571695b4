/*
 * Socket and process helpers for tests: a TCP client for the loopback address, and a way to run a
 * function under another user id. loopback_exchange() connects, sends, shuts down its sending side
 * and reads the reply to the end. as_another_user() forks and gets the child's string back through
 * a pipe.
 */
#include "corvane/testing/loopback.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

namespace corvane::testing {

int loopback_connect(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::string read_to_end(int fd) {
  std::string got;
  char buf[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    // The 20 seconds apply to each wait, not to the whole reply; when they pass, the text read so
    // far is returned.
    if (::poll(&p, 1, 20000) != 1) break;
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

std::string loopback_exchange(int port, std::string_view request) {
  const int fd = loopback_connect(port);
  if (fd < 0) return "(connect failed)";
  for (std::size_t off = 0; off < request.size();) {
    // send() may take only part of the data. MSG_NOSIGNAL turns a closed peer into an error return
    // instead of a SIGPIPE that would end the test.
    const ssize_t put = ::send(fd, request.data() + off, request.size() - off, MSG_NOSIGNAL);
    if (put <= 0) break;
    off += static_cast<std::size_t>(put);
  }
  ::shutdown(fd, SHUT_WR);
  std::string reply = read_to_end(fd);
  ::close(fd);
  return reply;
}

std::string as_another_user(const std::function<std::string()>& step) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    ::close(out[0]);
    // The group goes first: once the user id is no longer root, setgid() would be refused.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    const std::string result = step();
    (void)!::write(out[1], result.data(), result.size());
    ::_exit(0);
  }
  ::close(out[1]);
  std::string result;
  char buf[512];
  // Read to the end before waitpid(): a child blocked on a full pipe would never exit.
  for (ssize_t got; (got = ::read(out[0], buf, sizeof buf)) > 0;) result.append(buf, static_cast<std::size_t>(got));
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("the step as another user did not end normally (is this process root?)");
  return result;
}

}  // namespace corvane::testing
