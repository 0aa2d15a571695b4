// The control port's caller check on real loopback sockets: a live program of the
// instance's user is served; a caller whose socket no program holds any more, one of
// another user, and a listener of another user are told apart by the kernel.
#include "services/control/caller.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/tcp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include "corvane/testing/loopback.hpp"
#include "services/control/socket_owner.hpp"

namespace corvane {
namespace {

using testing::loopback_connect;

// Reads from the instance's end until the caller's end of stream.
std::string read_to_end(asio::ip::tcp::socket& socket) { return testing::read_to_end(socket.native_handle()); }

class CallerCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    acceptor.open(asio::ip::tcp::v4());
    acceptor.bind({asio::ip::address_v4::loopback(), 0});
    acceptor.listen();
  }
  std::uint16_t port() const { return acceptor.local_endpoint().port(); }

  asio::io_context io;
  asio::ip::tcp::acceptor acceptor{io};
};

TEST_F(CallerCheck, ALiveProgramOfTheInstancesUserIsServed) {
  const int caller = loopback_connect(port());
  ASSERT_GE(caller, 0);
  asio::ip::tcp::socket accepted = acceptor.accept();
  EXPECT_TRUE(identify_caller(accepted));
  EXPECT_TRUE(identify_caller(accepted, ::geteuid()));
  // The same caller asking an instance of another user.
  const auto other = identify_caller(accepted, ::geteuid() + 1);
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error(), CALLER_REFUSED);
  ::close(caller);
}

TEST_F(CallerCheck, ACallerThatWroteAndClosedIsRefusedEvenByAnInstanceOfRoot) {
  const int caller = loopback_connect(port());
  ASSERT_GE(caller, 0);
  asio::ip::tcp::socket accepted = acceptor.accept();
  const std::string request = "send\t\t/etc/shadow\n";
  ASSERT_EQ(::write(caller, request.data(), request.size()), static_cast<ssize_t>(request.size()));
  ::close(caller);
  // The whole request and then its end have arrived: the caller's program let go of
  // its socket, which the kernel keeps (and shows as root's) until the instance closes.
  ASSERT_EQ(read_to_end(accepted), request);
  for (const std::uint32_t instance_user : {0u, static_cast<std::uint32_t>(::geteuid())}) {
    SCOPED_TRACE(instance_user);
    const auto who = identify_caller(accepted, instance_user);
    ASSERT_FALSE(who);
    EXPECT_EQ(who.error(), CALLER_REFUSED);
  }
}

TEST_F(CallerCheck, TheKernelNamesTheHolderOfEachEnd) {
  const int caller = loopback_connect(port());
  ASSERT_GE(caller, 0);
  asio::ip::tcp::socket accepted = acceptor.accept();
  const auto listener = find_tcp_socket(acceptor.local_endpoint(), {asio::ip::address_v4::any(), 0});
  ASSERT_TRUE(listener && *listener) << (listener ? "none" : listener.error().message());
  EXPECT_EQ((*listener)->state, TCP_LISTEN);
  EXPECT_EQ((*listener)->uid, ::geteuid());
  EXPECT_TRUE((*listener)->held());
  const auto theirs = find_tcp_socket(accepted.remote_endpoint(), accepted.local_endpoint());
  ASSERT_TRUE(theirs && *theirs);
  EXPECT_EQ((*theirs)->state, TCP_ESTABLISHED);
  EXPECT_TRUE((*theirs)->held());
  // A port nothing uses.
  const auto nothing = find_tcp_socket({asio::ip::address_v4::loopback(), 1}, accepted.local_endpoint());
  ASSERT_TRUE(nothing);
  EXPECT_FALSE(*nothing);
  ::close(caller);
}

TEST_F(CallerCheck, AProgramOfAnotherUserIsRefused) {
  ASSERT_EQ(::geteuid(), 0u) << "this test switches a child process to another user, which needs root";
  // The child connects as nobody and keeps its socket until told to end.
  int ready[2], done[2];
  ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(done, O_CLOEXEC), 0);
  const std::uint16_t p = port();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    ::close(done[1]);
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    const int fd = loopback_connect(p);
    const char c = fd >= 0 ? 'y' : 'n';
    (void)!::write(ready[1], &c, 1);
    char end;
    (void)!::read(done[0], &end, 1);
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(done[0]);
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  asio::ip::tcp::socket accepted = acceptor.accept();
  const auto who = identify_caller(accepted);
  ::close(done[1]);
  ::close(ready[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_FALSE(who);
  EXPECT_EQ(who.error(), CALLER_REFUSED);
}

}  // namespace
}  // namespace corvane
