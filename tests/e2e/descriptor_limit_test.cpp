// A server with few descriptors under a flood of idle connections: it refuses what
// is past its share instead of running out, neither spins nor floods its log, and a
// client gets in once the flood is gone.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "e2e_fixture.hpp"

namespace corvane::e2e {
namespace {

// CPU time (user and system) that process `pid` has used.
std::chrono::milliseconds cpu_time(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));  // after "pid (name) "
  std::string skip;
  for (int i = 0; i < 11; ++i) fields >> skip;  // state .. cmajflt
  long utime = 0, stime = 0;
  fields >> utime >> stime;
  return std::chrono::milliseconds((utime + stime) * 1000 / ::sysconf(_SC_CLK_TCK));
}

// Plain TCP connections to 127.0.0.1:port that never say a word.
struct IdleConnections {
  IdleConnections(int port, int count) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < count; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fd < 0) throw std::runtime_error("no socket for the flood");
      fds.push_back(fd);
      if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
        throw std::runtime_error("connecting to 127.0.0.1:" + std::to_string(port) + " failed");
    }
  }
  ~IdleConnections() { close(); }
  void close() {
    for (int fd : fds) ::close(fd);
    fds.clear();
  }
  std::vector<int> fds;
};

using DescriptorLimit = TwoMachines;

TEST_F(DescriptorLimit, AFloodOfIdleConnectionsNeitherExhaustsNorSpins) {
  // 64 descriptors in all, and three times that many connections.
  Rig& rig = make_rig({.server_launcher = {"prlimit", "--nofile=64:64", "--"}});
  rig.start_server();
  const pid_t pid = rig.server.pid();
  const std::size_t from = rig.server_lines();
  const auto cpu_before = cpu_time(pid);
  IdleConnections flood(rig.port, 192);
  // The address's share waits in its handshake; the other 184 are refused, written
  // once and counted once the refusals pause (after 5 s of quiet), so the count
  // shows that every one was handled.
  rig.expect_server(
      "refused a connection from 127.0.0.1: 8 connections from 127.0.0.1 are in their handshake "
      "(repeated 183 more times)",
      30s, from);
  // A server that spins on a failing accept burns a core all that time.
  EXPECT_LT(cpu_time(pid) - cpu_before, 1500ms) << "the server is busy with idle connections\n" << rig.report();
  const auto lines = rig.server_log.lines();
  std::size_t refusals = 0;
  for (std::size_t i = from; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].find("Too many open files"), std::string::npos) << lines[i];
    refusals += lines[i].find("refused a connection") != std::string::npos;
  }
  EXPECT_EQ(refusals, 2u) << "the log fills with one repeated line\n" << rig.report();

  // Once the flood is gone, a client gets in.
  flood.close();
  rig.start_client();
  rig.expect_client("connected to server 'desk'");
  rig.expect_server("client 'laptop' connected from ");
}

}  // namespace
}  // namespace corvane::e2e
