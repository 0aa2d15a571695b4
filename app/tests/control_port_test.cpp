// The local control port on a free loopback port: request and reply lines, the
// caller check, and binding again right after a restart.
#include "services/control/control_port.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include <thread>

#include "corvane/testing/loopback.hpp"
#include "role_test_support.hpp"
#include "services/control/caller.hpp"
#include "services/control/control_line.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;

TEST(ControlLine, Requests) {
  struct Case {
    std::string line;
    std::optional<SendRequestLine> request;
  };
  const std::vector<Case> cases = {
      {"send\tlaptop\t/home/a/x.txt\n", SendRequestLine{"laptop", "/home/a/x.txt"}},
      {"send\t\t/home/a/x.txt\n", SendRequestLine{std::nullopt, "/home/a/x.txt"}},
      {"send\t\t/x.txt\r\n", SendRequestLine{std::nullopt, "/x.txt"}},
      {"send\t\t/x.txt", SendRequestLine{std::nullopt, "/x.txt"}},
      {"send\tlaptop\t/a\tb.txt\n", SendRequestLine{"laptop", "/a\tb.txt"}},
      {"send\tlaptop\t/trailing spaces.txt   \n", SendRequestLine{"laptop", "/trailing spaces.txt"}},
      {"send\tlaptop\t\n", std::nullopt},
      {"send\tlaptop\n", std::nullopt},
      {"SEND\t\t/x.txt\n", std::nullopt},
      {"get\t\t/x.txt\n", std::nullopt},
      {"\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(parse_control_line(c.line), c.request);
  }
  EXPECT_EQ(control_reply_line(ControlReply("sent 3 bytes to laptop")), "ok\tsent 3 bytes to laptop\n");
  EXPECT_EQ(control_reply_line(ControlReply(std::unexpected("bad request"))), "err\tbad request\n");
}

TEST(SocketOwner, FoundByBothEndsInTheKernelTable) {
  const asio::ip::tcp::endpoint caller{asio::ip::make_address("127.0.0.1"), 40000};
  const asio::ip::tcp::endpoint port{asio::ip::make_address("127.0.0.1"), 24851};
  const std::string heading = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid\n";
  const std::string v4 = heading +
                         "   0: 0100007F:6113 00000000:0000 0A 00000000:00000000 00:00000000 00000000     7\n"
                         "   1: 0100007F:6113 0100007F:9C40 01 00000000:00000000 00:00000000 00000000     8\n"
                         "   2: 0100007F:9C40 0100007F:6113 01 00000000:00000000 00:00000000 00000000  1000\n";
  EXPECT_EQ(socket_owner_in_table(v4, false, caller, port), 1000u);
  EXPECT_EQ(socket_owner_in_table(v4, false, port, caller), 8u);
  EXPECT_EQ(socket_owner_in_table(v4, false, caller, {port.address(), 24852}), std::nullopt);
  EXPECT_EQ(socket_owner_in_table(heading, false, caller, port), std::nullopt);
  // An IPv6 socket that connected to the IPv4 port shows IPv4-mapped addresses.
  const std::string v6 = heading +
                         "   0: 0000000000000000FFFF00000100007F:9C40 0000000000000000FFFF00000100007F:6113 01 "
                         "00000000:00000000 00:00000000 00000000  1001\n";
  EXPECT_EQ(socket_owner_in_table(v6, true, caller, port), 1001u);
  EXPECT_EQ(socket_owner_in_table(v6, false, caller, port), std::nullopt);
}

using testing::loopback_exchange;

// A control port on a free port whose requests a plain thread answers.
class ControlPort : public ::testing::Test {
 protected:
  void SetUp() override {
    port = test::free_port();
    auto channel = make_channel<ControlRequest>(CONTROL_REQUEST_CAPACITY, io.get_executor());
    requests = std::move(channel.rx);
    ASSERT_TRUE(start_control_port(io.get_executor(), test::loopback(port), std::move(channel.tx)));
    for (int i = 0; i < 2; ++i) threads.emplace_back([this] { io.run(); });
  }
  void TearDown() override {
    requests.close();
    work.reset();
    io.stop();
    for (auto& t : threads) t.join();
  }

  // Answers the next request (waiting for it) with `reply`; the request it got.
  std::optional<ControlRequest> answer_next(ControlReply reply) {
    auto deadline = std::chrono::steady_clock::now() + 20s;
    std::optional<ControlRequest> got;
    while (requests.try_recv(got) != RecvStatus::Item) {
      if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
      std::this_thread::sleep_for(2ms);
    }
    (void)got->reply.try_send(std::move(reply));
    return got;
  }

  asio::io_context io;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work{io.get_executor()};
  std::vector<std::thread> threads;
  Receiver<ControlRequest> requests;
  int port = 0;
};

TEST_F(ControlPort, ARequestReachesTheRoleAndItsAnswerTheCaller) {
  std::string reply;
  std::thread caller([&] { reply = loopback_exchange(port, "send\tlaptop\t/tmp/a b.txt\n"); });
  auto request = answer_next(ControlReply("sent 3 bytes to laptop"));
  caller.join();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->to, "laptop");
  EXPECT_EQ(request->path, std::filesystem::path("/tmp/a b.txt"));
  EXPECT_EQ(reply, "ok\tsent 3 bytes to laptop\n");

  // An error answer; a long line read in several fills; no destination.
  const std::string long_path = "/" + std::string(20000, 'x');
  caller = std::thread([&] { reply = loopback_exchange(port, "send\t\t" + long_path + "\n"); });
  request = answer_next(ControlReply(std::unexpected("'desk' is not a connected client")));
  caller.join();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->to, std::nullopt);
  EXPECT_EQ(request->path, std::filesystem::path(long_path));
  EXPECT_EQ(reply, "err\t'desk' is not a connected client\n");
}

TEST_F(ControlPort, LinesThatAreNoRequestGetTheirFixedReply) {
  struct Case {
    std::string request;
    std::string reply;
  };
  const std::vector<Case> cases = {
      {"send\tlaptop\t\n", "err\tbad request\n"},
      {"SEND\t\t/x\n", "err\tbad request\n"},
      {"", "err\tbad request\n"},
      {"send\t\t/" + std::string(CONTROL_LINE_LIMIT, 'x') + "\n", "err\trequest line too long\n"},
      {std::string(3 * CONTROL_LINE_LIMIT, 'y'), "err\trequest line too long\n"},
      {"send\t\t/x\xff\n", ""},  // not UTF-8: closed without a reply
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request.substr(0, 40));
    EXPECT_EQ(loopback_exchange(port, c.request), c.reply);
  }
  // Nothing reached the role.
  std::optional<ControlRequest> none;
  EXPECT_EQ(requests.try_recv(none), RecvStatus::Empty);
}

TEST_F(ControlPort, ARequestTheRoleDropsOrCannotTakeIsAnsweredShuttingDown) {
  std::string reply;
  std::thread caller([&] { reply = loopback_exchange(port, "send\t\t/x\n"); });
  auto deadline = std::chrono::steady_clock::now() + 20s;
  std::optional<ControlRequest> got;
  while (requests.try_recv(got) != RecvStatus::Item && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(2ms);
  ASSERT_TRUE(got);
  got.reset();  // dropped unanswered
  caller.join();
  EXPECT_EQ(reply, "err\tdaemon shutting down\n");

  requests.close();  // the role's loop is gone
  EXPECT_EQ(loopback_exchange(port, "send\t\t/x\n"), "err\tdaemon shutting down\n");
}

TEST_F(ControlPort, AProgramOfAnotherUserIsRefused) {
  ASSERT_EQ(::geteuid(), 0u) << "this test switches a child process to another user, which needs root";
  const std::string reply =
      testing::as_another_user([&] { return loopback_exchange(port, "send\t\t/etc/shadow\n"); });
  EXPECT_EQ(reply, "err\t" + std::string(CALLER_REFUSED) + "\n");
  std::optional<ControlRequest> none;
  EXPECT_EQ(requests.try_recv(none), RecvStatus::Empty);
}

TEST(ControlPortRestart, BindsAgainAtOnce) {
  const int port = test::free_port();
  std::string reply;
  {
    asio::io_context io;
    auto channel = make_channel<ControlRequest>(CONTROL_REQUEST_CAPACITY, io.get_executor());
    ASSERT_TRUE(start_control_port(io.get_executor(), test::loopback(port), std::move(channel.tx)));
    channel.rx.close();
    auto work = asio::make_work_guard(io);
    std::thread runner([&] { io.run(); });
    reply = loopback_exchange(port, "send\t\t/x\n");
    io.stop();
    runner.join();
  }  // the instance ends; the connection it closed first lingers in TIME_WAIT
  EXPECT_EQ(reply, "err\tdaemon shutting down\n");
  asio::io_context io;
  auto channel = make_channel<ControlRequest>(CONTROL_REQUEST_CAPACITY, io.get_executor());
  auto again = start_control_port(io.get_executor(), test::loopback(port), std::move(channel.tx));
  EXPECT_TRUE(again) << again.error().message();
}

TEST(ControlPortRestart, APortInUseIsTheSystemsError) {
  asio::io_context io;
  asio::ip::tcp::acceptor holder(io, test::loopback(0));
  const int port = holder.local_endpoint().port();
  auto channel = make_channel<ControlRequest>(CONTROL_REQUEST_CAPACITY, io.get_executor());
  auto started = start_control_port(io.get_executor(), test::loopback(port), std::move(channel.tx));
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().message(), "Address already in use (os error 98)");
  // The sender was dropped: the role's request source is closed.
  std::optional<ControlRequest> none;
  EXPECT_EQ(channel.rx.try_recv(none), RecvStatus::Closed);
}

}  // namespace
}  // namespace corvane
