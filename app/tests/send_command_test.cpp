#include "services/control/send_command.hpp"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

#include "fake_control_port.hpp"

namespace corvane {
namespace {

Result<std::string> send_to(std::uint16_t port, std::filesystem::path file, std::optional<std::string> to) {
  asio::io_context ctx;
  auto done = asio::co_spawn(
      ctx, send_request({asio::ip::address_v4::loopback(), port}, std::move(file), std::move(to)), asio::use_future);
  ctx.run_for(std::chrono::seconds(20));
  if (done.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return std::unexpected(Error("timed out"));
  return done.get();
}

TEST(SendCommand, Replies) {
  struct Case {
    std::string reply;
    bool ok;
    std::string text;  // the printed text, or the error message
  };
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
  const std::vector<Case> cases = {
      {"report.pdf", std::nullopt, "send\t\t" + (cwd / "report.pdf").string() + "\n"},
      {"report.pdf", "", "send\t\t" + (cwd / "report.pdf").string() + "\n"},
      // ".." stays: through a link it names another folder than the text suggests.
      {"x/../y/./z.txt", "laptop", "send\tlaptop\t" + (cwd / "x" / ".." / "y" / "z.txt").string() + "\n"},
      {"./a//b.txt", "laptop", "send\tlaptop\t" + (cwd / "a" / "b.txt").string() + "\n"},
      {"/abs/with space.txt", "desk", "send\tdesk\t/abs/with space.txt\n"},
      {"/abs/bad\xff.txt", std::nullopt, "send\t\t/abs/bad\xef\xbf\xbd.txt\n"},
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
