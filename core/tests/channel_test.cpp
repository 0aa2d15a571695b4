#include "corvane/core/channel.hpp"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <thread>
#include <vector>

namespace corvane {
namespace {

TEST(Channel, BoundedTrySendReportsFullAndClosed) {
  auto [tx, rx] = make_channel<int>(2);
  EXPECT_EQ(tx.try_send(1), SendStatus::Ok);
  EXPECT_EQ(tx.try_send(2), SendStatus::Ok);
  EXPECT_EQ(tx.try_send(3), SendStatus::Full);
  std::optional<int> v;
  EXPECT_EQ(rx.try_recv(v), RecvStatus::Item);
  EXPECT_EQ(*v, 1);
  EXPECT_EQ(tx.try_send(3), SendStatus::Ok);
  rx.close();
  EXPECT_EQ(tx.try_send(4), SendStatus::Closed);
  EXPECT_FALSE(tx.send_blocking(5));
}

TEST(Channel, ReceiverDrainsAfterLastSenderIsGone) {
  auto [tx, rx] = make_channel<int>(0);
  auto tx2 = tx;
  tx.try_send(1);
  tx2.try_send(2);
  tx.reset();
  std::optional<int> v;
  EXPECT_EQ(rx.try_recv(v), RecvStatus::Item);
  tx2.reset();
  EXPECT_EQ(rx.recv_blocking(), 2);
  EXPECT_EQ(rx.recv_blocking(), std::nullopt);
  EXPECT_EQ(rx.try_recv(v), RecvStatus::Closed);
}

TEST(Channel, TimedReceiveTellsItemTimeoutAndEnd) {
  using namespace std::chrono_literals;
  auto [tx, rx] = make_channel<int>(0);
  std::optional<int> v;
  EXPECT_EQ(rx.recv_for(v, 0ms), RecvStatus::Empty);
  EXPECT_EQ(rx.recv_for(v, 20ms), RecvStatus::Empty);
  EXPECT_FALSE(v);

  // A send from another thread ends a long wait at once.
  std::thread sender([&tx] { tx.try_send(7); });
  EXPECT_EQ(rx.recv_for(v, 60s), RecvStatus::Item);
  EXPECT_EQ(v, 7);
  sender.join();

  tx.try_send(8);
  tx.reset();
  v.reset();
  EXPECT_EQ(rx.recv_for(v, 60s), RecvStatus::Item);
  EXPECT_EQ(v, 8);
  EXPECT_EQ(rx.recv_for(v, 60s), RecvStatus::Closed);
}

TEST(Channel, BlockingSenderWaitsForRoomAndKeepsOrder) {
  auto [tx, rx] = make_channel<int>(4);
  std::thread producer([tx = std::move(tx)]() mutable {
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(tx.send_blocking(i));
  });
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(rx.recv_blocking(), i);
  producer.join();
  EXPECT_EQ(rx.recv_blocking(), std::nullopt);
}

TEST(Channel, CoroutinesSendAndReceiveAcrossThreads) {
  asio::io_context io;
  auto [tx, rx] = make_channel<int>(3, io.get_executor());
  std::vector<int> got;
  auto work = asio::make_work_guard(io);
  // Two coroutine producers and one thread producer, one coroutine consumer.
  for (int p = 0; p < 2; ++p) {
    asio::co_spawn(io, [tx, p]() mutable -> asio::awaitable<void> {
      for (int i = 0; i < 200; ++i) co_await tx.send(p * 1000 + i);
    }, asio::detached);
  }
  std::thread t([tx2 = tx]() mutable {
    for (int i = 0; i < 200; ++i) tx2.send_blocking(2000 + i);
  });
  tx.reset();
  asio::co_spawn(io, [&, rx = std::move(rx)]() mutable -> asio::awaitable<void> {
    while (auto v = co_await rx.recv()) got.push_back(*v);
    work.reset();
  }, asio::detached);
  std::thread runner([&] { io.run(); });
  io.run();
  runner.join();
  t.join();
  ASSERT_EQ(got.size(), 600u);
  // Each producer's items arrive in its own order.
  int last[3] = {-1, -1, -1};
  for (int v : got) {
    int p = v / 1000;
    EXPECT_GT(v % 1000, last[p]);
    last[p] = v % 1000;
  }
}

TEST(Channel, WaitingAsyncSendersFailWhenReceiverCloses) {
  asio::io_context io;
  auto [tx, rx] = make_channel<int>(1, io.get_executor());
  tx.try_send(0);
  int failed = 0;
  for (int p = 0; p < 3; ++p) {
    asio::co_spawn(io, [tx, &failed]() mutable -> asio::awaitable<void> {
      if (!co_await tx.send(1)) ++failed;
    }, asio::detached);
  }
  io.poll();
  rx.close();
  io.run();
  EXPECT_EQ(failed, 3);
}

}  // namespace
}  // namespace corvane
