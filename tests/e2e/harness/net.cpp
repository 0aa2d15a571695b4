/*
 * Finds loopback TCP ports for tests, gives the process a network namespace of its own and looks
 * up listeners in the kernel's table. The namespace has to be entered before a port is picked or a
 * child is started: ports belong to one namespace, and a child inherits the one current at its
 * fork.
 */
#include "harness/net.hpp"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include <system_error>

namespace corvane::e2e {

int free_tcp_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    int e = errno;
    ::close(fd);
    throw std::system_error(e, std::generic_category(), "bind 127.0.0.1:0");
  }
  ::close(fd);
  return ntohs(addr.sin_port);
}

namespace {

bool unshare_network() {
  if (::unshare(CLONE_NEWNET) != 0) return false;
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "socket in the private network");
  ifreq ifr{};
  std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
  // SIOCSIFFLAGS replaces the whole set of flags, so the present ones are read first and IFF_UP is
  // added.
  const bool up =
      ::ioctl(fd, SIOCGIFFLAGS, &ifr) == 0 && (ifr.ifr_flags |= IFF_UP, ::ioctl(fd, SIOCSIFFLAGS, &ifr) == 0);
  const int e = errno;
  ::close(fd);
  if (!up) throw std::system_error(e, std::generic_category(), "bringing up the private network's loopback");
  return true;
}

}  // namespace

bool enter_private_network() {
  // Later calls get the first answer without another unshare, which would lead into yet another
  // empty namespace.
  static const bool entered = unshare_network();
  return entered;
}

bool tcp_listening(int port) {
  // 127.0.0.1:port in state LISTEN (0A), the address and port in hexadecimal.
  char needle[40];
  // The address is printed as a machine word, so its bytes appear reversed on a little-endian
  // machine. Port 24851 becomes 6113.
  std::snprintf(needle, sizeof needle, " 0100007F:%04X 00000000:0000 0A ", static_cast<unsigned>(port));
  std::ifstream table("/proc/net/tcp");
  std::string line;
  while (std::getline(table, line)) {
    if (line.find(needle) != std::string::npos) return true;
  }
  return false;
}

}  // namespace corvane::e2e
