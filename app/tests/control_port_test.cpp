// The local control port on a free loopback port: request and reply lines, the
// caller check, and binding again right after a restart.
#include "services/control/control_port.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include <fstream>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "corvane/testing/eventually.hpp"
#include "corvane/testing/loopback.hpp"
#include "role_test_support.hpp"
#include "services/control/caller.hpp"
#include "services/control/control_line.hpp"
#include "services/control/socket_owner.hpp"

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
  const asio::ip::tcp::endpoint none{asio::ip::address_v4::any(), 0};
  const std::string heading =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
  const std::string v4 =
      heading +
      "   0: 0100007F:6113 00000000:0000 0A 00000000:00000000 00:00000000 00000000     7        0 51\n"
      "   1: 0100007F:6113 0100007F:9C40 01 00000000:00000000 00:00000000 00000000     8        0 52\n"
      "   2: 0100007F:9C40 0100007F:6113 01 00000000:00000000 00:00000000 00000000  1000        0 53\n"
      "   3: 0100007F:9C41 0100007F:6113 05 00000000:00000000 00:00000000 00000000     0        0 0\n";
  const auto owner = [](std::optional<TcpSocketOwner> o) {
    return o ? fmt::format("uid {} inode {} state {}", o->uid, o->inode, o->state) : std::string("none");
  };
  EXPECT_EQ(owner(socket_owner_in_table(v4, false, caller, port)), "uid 1000 inode 53 state 1");
  EXPECT_EQ(owner(socket_owner_in_table(v4, false, port, caller)), "uid 8 inode 52 state 1");
  EXPECT_EQ(owner(socket_owner_in_table(v4, false, port, none)), "uid 7 inode 51 state 10");
  // A socket its program closed: nobody holds it.
  EXPECT_EQ(owner(socket_owner_in_table(v4, false, {caller.address(), 40001}, port)), "uid 0 inode 0 state 5");
  EXPECT_EQ(owner(socket_owner_in_table(v4, false, caller, {port.address(), 24852})), "none");
  EXPECT_EQ(owner(socket_owner_in_table(heading, false, caller, port)), "none");
  // An IPv6 socket that connected to the IPv4 port shows IPv4-mapped addresses.
  const std::string v6 = heading +
                         "   0: 0000000000000000FFFF00000100007F:9C40 0000000000000000FFFF00000100007F:6113 01 "
                         "00000000:00000000 00:00000000 00000000  1001        0 54\n";
  EXPECT_EQ(owner(socket_owner_in_table(v6, true, caller, port)), "uid 1001 inode 54 state 1");
  EXPECT_EQ(owner(socket_owner_in_table(v6, false, caller, port)), "none");
}

using testing::loopback_exchange;

// How many connections wait in the accept queue of the listener on 127.0.0.1:`port`,
// as the kernel's table shows it; -1 when there is no such listener.
int listen_queue_length(int port) {
  std::ifstream table("/proc/net/tcp");
  const std::string local = fmt::format("0100007F:{:04X}", port);
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string sl, here, there, state, queues;
    fields >> sl >> here >> there >> state >> queues;
    if (here == local && state == "0A") return std::stoi(queues.substr(queues.find(':') + 1), nullptr, 16);
  }
  return -1;
}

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
      // The system would open the file named by the text before the NUL.
      {std::string("send\t\t/etc/hostname\0.txt\n", 25),
       "err\tbad request: the path holds a NUL character, which no file name can hold\n"},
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
  const std::string reply = testing::as_another_user([&] { return loopback_exchange(port, "send\t\t/etc/shadow\n"); });
  EXPECT_EQ(reply, "err\t" + std::string(CALLER_REFUSED) + "\n");
  std::optional<ControlRequest> none;
  EXPECT_EQ(requests.try_recv(none), RecvStatus::Empty);
}

TEST_F(ControlPort, ConnectionsOfAnotherUserAreRefusedAtOnceWithoutTheirLine) {
  ASSERT_EQ(::geteuid(), 0u) << "this test switches a child process to another user, which needs root";
  // Another user holds many connections open and writes nothing: each is answered at
  // once, so none of them waits for a line that never comes.
  const std::string refused = "err\t" + std::string(CALLER_REFUSED) + "\n";
  const std::string answers = testing::as_another_user([&] {
    std::vector<int> held;
    for (int i = 0; i < 40; ++i) held.push_back(testing::loopback_connect(port));
    int ok = 0;
    for (const int fd : held) ok += fd >= 0 && testing::read_to_end(fd) == refused;
    for (const int fd : held) ::close(fd);
    return std::to_string(ok);
  });
  EXPECT_EQ(answers, "40");
  // The owner is served as ever.
  std::string reply;
  std::thread caller([&] { reply = loopback_exchange(port, "send\t\t/x\n"); });
  auto request = answer_next(ControlReply("sent 0 bytes to server"));
  caller.join();
  EXPECT_TRUE(request);
  EXPECT_EQ(reply, "ok\tsent 0 bytes to server\n");
  std::optional<ControlRequest> none;
  EXPECT_EQ(requests.try_recv(none), RecvStatus::Empty);
}

TEST_F(ControlPort, APathThatIsNotUtf8TravelsEscapedAndNamesThatFile) {
  std::string reply;
  // "caf\xe9.txt" with its byte 0xE9 written as U+DCE9.
  std::thread caller([&] { reply = loopback_exchange(port, "send\t\t/tmp/caf\xed\xb3\xa9.txt\n"); });
  auto request = answer_next(ControlReply("sent 1 bytes to server"));
  caller.join();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->path.native(), "/tmp/caf\xe9.txt");
  // A destination is a machine name: no such bytes there.
  EXPECT_EQ(loopback_exchange(port, "send\tlap\xed\xb3\xa9\t/x\n"), "err\tbad request\n");
  // A surrogate that stands for no byte is no request.
  EXPECT_EQ(loopback_exchange(port, "send\t\t/x\xed\xa0\x80\n"), "");
}

// A caller of another user that wrote its request and closed before the instance took
// its connection: by then no program holds its socket, which the kernel shows as
// root's. An instance of root refuses it all the same.
TEST(ControlPortCallers, OneThatClosedBeforeItWasAcceptedIsRefused) {
  ASSERT_EQ(::geteuid(), 0u) << "this test switches a child process to another user, which needs root";
  const int port = test::free_port();
  asio::io_context io;
  auto channel = make_channel<ControlRequest>(CONTROL_REQUEST_CAPACITY, io.get_executor());
  ASSERT_TRUE(start_control_port(io.get_executor(), test::loopback(port), std::move(channel.tx)));
  // The port listens; nothing accepts yet.
  const std::string wrote = testing::as_another_user([&] {
    const int fd = testing::loopback_connect(port);
    const std::string request = "send\t\t/root/secret\n";
    const bool put = fd >= 0 && ::write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size());
    ::close(fd);
    return std::string(put ? "wrote" : "failed");
  });
  ASSERT_EQ(wrote, "wrote");
  // Then a request of the instance's own user, also waiting to be taken.
  std::string reply;
  std::thread owner([&] { reply = loopback_exchange(port, "send\t\t/owned\n"); });
  ASSERT_TRUE(testing::eventually([&] { return listen_queue_length(port) == 2; }, 20s));
  auto work = asio::make_work_guard(io);
  std::thread runner([&] { io.run(); });
  std::optional<ControlRequest> first;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (channel.rx.try_recv(first) != RecvStatus::Item && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(2ms);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->path, std::filesystem::path("/owned"));
  (void)first->reply.try_send(ControlReply("sent 0 bytes to server"));
  owner.join();
  EXPECT_EQ(reply, "ok\tsent 0 bytes to server\n");
  std::optional<ControlRequest> more;
  EXPECT_EQ(channel.rx.try_recv(more), RecvStatus::Empty);
  channel.rx.close();
  work.reset();
  io.stop();
  runner.join();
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
