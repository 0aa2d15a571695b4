/*
 * Runs send_request against small servers on the loopback address and checks both the line it
 * sends and how it reads the answer. send_to wraps the coroutine in a blocking call, so that a
 * test can compare a plain Result. FakeControlPort gives a scripted reply or, when only bound,
 * refuses the connection. Squatter runs a server in a child process under another uid, because the
 * client is expected to find out who holds the port before it sends anything.
 */
#include "services/control/send_command.hpp"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

#include <fcntl.h>
#include <sys/wait.h>

#include "corvane/testing/loopback.hpp"
#include "fake_control_port.hpp"

namespace corvane {
namespace {

// Runs the coroutine on an io_context of its own and blocks until it is done. run_for returns
// early once no work is left; a request that outlasts the limits becomes an error instead of a
// hanging test.
Result<std::string> send_to(std::uint16_t port, std::filesystem::path file, std::optional<std::string> to) {
  asio::io_context ctx;
  auto done = asio::co_spawn(
      ctx, send_request({asio::ip::address_v4::loopback(), port}, std::move(file), std::move(to)), asio::use_future);
  ctx.run_for(std::chrono::seconds(20));
  // The future's value is set from the system executor, maybe just after run_for returns.
  if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return std::unexpected(Error("timed out"));
  return done.get();
}

TEST(SendCommand, Replies) {
  struct Case {
    std::string reply;
    bool ok;
    std::string text;  // the printed text, or the error message
  };
  // Only an exact, lower-case ok counts as success; after another word the text becomes the error.
  // The reply splits at its first TAB, so a later one stays in the text, and white space at the
  // end goes, the no-break space included. When no text is left, the result is "no reply".
  const std::vector<Case> cases = {
      {"ok\tsent 3 bytes to laptop\n", true, "sent 3 bytes to laptop"},
      {"ok\tsent 3 bytes to laptop\r\n", true, "sent 3 bytes to laptop"},
      {"ok\tsent\n", true, "sent"},
      {"ok\ta\tb\n", true, "a\tb"},
      {"ok\tno line feed", true, "no line feed"},
      {"ok\tnbsp\xc2\xa0\n", true, "nbsp"},
      {"err\tbad request\n", false, "bad request"},
      {"err\tdaemon shutting down\n", false, "daemon shutting down"},
      {"OK\tsent\n", false, "sent"},
      {"ok\n", false, "no reply"},
      {"ok\t\n", false, "no reply"},
      {"", false, "no reply"},
      {"\xff\tx\n", false, "stream did not contain valid UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    test::FakeControlPort port;
    ASSERT_TRUE(port.bound());
    port.serve_once(c.reply);
    auto r = send_to(port.port(), "a.txt", std::nullopt);
    ASSERT_EQ(r.has_value(), c.ok) << (r ? *r : r.error().chain());
    if (c.ok) {
      EXPECT_EQ(*r, c.text);
    } else {
      EXPECT_EQ(r.error().message(), c.text);
      EXPECT_TRUE(r.error().causes().empty());
    }
  }
}

TEST(SendCommand, RequestLine) {
  const auto cwd = std::filesystem::current_path();
  struct Case {
    std::filesystem::path file;
    std::optional<std::string> to;
    std::string request;
  };
  // The line is the word send, the machine name and the path, separated by TABs; a missing and an
  // empty name give the same empty field. The path comes last, so a TAB inside it is allowed. Byte
  // 0xE9 becomes U+DCE9, written as ED B3 A9.
  const std::vector<Case> cases = {
      {"report.pdf", std::nullopt, "send\t\t" + (cwd / "report.pdf").string() + "\n"},
      {"report.pdf", "", "send\t\t" + (cwd / "report.pdf").string() + "\n"},
      // ".." stays: through a link it names another folder than the text suggests.
      {"x/../y/./z.txt", "laptop", "send\tlaptop\t" + (cwd / "x" / ".." / "y" / "z.txt").string() + "\n"},
      {"./a//b.txt", "laptop", "send\tlaptop\t" + (cwd / "a" / "b.txt").string() + "\n"},
      {"/abs/with space.txt", "desk", "send\tdesk\t/abs/with space.txt\n"},
      {"/abs/tab\there.txt", std::nullopt, "send\t\t/abs/tab\there.txt\n"},
      // A byte that is not UTF-8 travels as U+DC00 + the byte, never as U+FFFD (which
      // would name another file).
      {"/abs/caf\xe9.txt", std::nullopt, "send\t\t/abs/caf\xed\xb3\xa9.txt\n"},
      {"/abs/bad\xff\xc3.txt", std::nullopt, "send\t\t/abs/bad\xed\xb3\xbf\xed\xb3\x83.txt\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    test::FakeControlPort port;
    ASSERT_TRUE(port.bound());
    port.serve_once("ok\tfine\n");
    ASSERT_TRUE(send_to(port.port(), c.file, c.to));
    EXPECT_EQ(port.request(), c.request);
  }
}

TEST(SendCommand, APathTheLineCannotCarryIsRefusedAndNamed) {
  struct Case {
    std::filesystem::path file;
    std::string error;
  };
  const std::string carry = ", which a request to Corvane cannot carry; rename it";
  // A TAB inside a path is accepted in the test above, but at the end it is refused as white
  // space. Control characters include U+0085, which takes two bytes in UTF-8 but is shown as \x85.
  const std::vector<Case> cases = {
      {"/abs/a\nb.txt", "cannot send \"/abs/a\\nb.txt\": it holds a control character" + carry},
      {"/abs/a\rb.txt", "cannot send \"/abs/a\\rb.txt\": it holds a control character" + carry},
      {"/abs/a\x01\x7f.txt", "cannot send \"/abs/a\\x01\\x7F.txt\": it holds a control character" + carry},
      {"/abs/nel\xc2\x85.txt", "cannot send \"/abs/nel\\x85.txt\": it holds a control character" + carry},
      {"/abs/spaces.txt  ", "cannot send \"/abs/spaces.txt  \": it ends in white space" + carry},
      {"/abs/tab.txt\t", "cannot send \"/abs/tab.txt\\t\": it ends in white space" + carry},
      {"/abs/nbsp.txt\xc2\xa0", "cannot send \"/abs/nbsp.txt\xc2\xa0\": it ends in white space" + carry},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    test::FakeControlPort port;  // bound, not listening: nothing could have been sent
    ASSERT_TRUE(port.bound());
    auto r = send_to(port.port(), c.file, std::nullopt);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), c.error);
    EXPECT_TRUE(r.error().causes().empty());
  }
  test::FakeControlPort port;
  ASSERT_TRUE(port.bound());
  // A TAB in the name would shift the fields, making lap the machine and top part of the path.
  auto r = send_to(port.port(), "/abs/x.txt", "lap\ttop");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(),
            "cannot send to 'lap\ttop': a machine name holds no TAB, line end or bytes that are not UTF-8");
}

// A program of user nobody listening on a port of 127.0.0.1 that answers any
// connection "ok" and tells what it was sent.
class Squatter {
 public:
  // Forks the server and returns once the child has reported its port. The ready pipe carries the
  // port, the told pipe what the client sent. After a failed setup port_ is 0, which the test
  // checks.
  Squatter() {
    int ready[2], told[2];
    if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(told, O_CLOEXEC) != 0) return;
    child_ = ::fork();
    if (child_ == 0) {
      // The group goes first: once setuid has given up root, setgid would no longer be permitted.
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      socklen_t len = sizeof addr;
      // The port in addr is 0, so the kernel picks a free one, which getsockname reads back.
      if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0 ||
          ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        ::_exit(3);
      const std::uint16_t port = ntohs(addr.sin_port);
      (void)!::write(ready[1], &port, sizeof port);
      pollfd p{fd, POLLIN, 0};
      // Ends the child when nobody connects within 20 seconds; otherwise told() would wait for it
      // forever.
      if (::poll(&p, 1, 20000) != 1) ::_exit(4);
      const int conn = ::accept(fd, nullptr, nullptr);
      const std::string fake = "ok\tsent 1 bytes to laptop\n";
      (void)!::write(conn, fake.data(), fake.size());
      const std::string got = testing::read_to_end(conn);
      (void)!::write(told[1], got.data(), got.size());
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(told[1]);
    // The parent has closed its write ends, so the child's exit shows as end of file on both
    // pipes; otherwise the reads could block forever.
    told_ = told[0];
    if (child_ < 0 || ::read(ready[0], &port_, sizeof port_) != sizeof port_) port_ = 0;
    ::close(ready[0]);
  }
  ~Squatter() { told(); }

  std::uint16_t port() const { return port_; }
  // What the squatter was sent, once its connection has ended.
  std::string told() {
    // Nothing is left to collect after a failed start or an earlier call, so both the test and the
    // destructor can call this.
    if (child_ <= 0) return told_text_;
    told_text_ = testing::read_to_end(told_);
    ::close(told_);
    ::waitpid(child_, nullptr, 0);
    child_ = 0;
    return told_text_;
  }

 private:
  pid_t child_ = -1;
  int told_ = -1;
  std::uint16_t port_ = 0;
  std::string told_text_;
};

TEST(SendCommand, AControlPortHeldByAnotherUserLearnsNothing) {
  ASSERT_EQ(::geteuid(), 0u) << "this test switches a child process to another user, which needs root";
  Squatter squatter;
  ASSERT_NE(squatter.port(), 0);
  auto r = send_to(squatter.port(), "/abs/secret report.pdf", "laptop");
  ASSERT_FALSE(r) << *r;
  EXPECT_EQ(r.error().message(), "the control port 127.0.0.1:" + std::to_string(squatter.port()) +
                                     " is held by a program of another user (uid 65534), not by your Corvane; "
                                     "nothing was sent");
  EXPECT_EQ(squatter.told(), "");
}

TEST(SendCommand, NothingListening) {
  test::FakeControlPort port;  // bound, not listening: connections are refused
  ASSERT_TRUE(port.bound());
  auto r = send_to(port.port(), "a.txt", std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "is Corvane running? (Connection refused (os error 111))");
  EXPECT_TRUE(r.error().causes().empty());
}

}  // namespace
}  // namespace corvane
