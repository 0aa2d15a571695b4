#include "corvane/core/channel.hpp"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <string>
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

// The clipboard thread keeps its sending end until it next looks, which can be after
// the program's io_context is gone: the last reference then touches nothing of it.
TEST(Channel, ASenderCanOutliveTheReceiversExecutor) {
  std::optional<Sender<int>> kept;
  {
    asio::io_context io;
    auto [tx, rx] = make_channel<int>(1, io.get_executor());
    kept.emplace(std::move(tx));
    rx.close();
  }
  EXPECT_TRUE(kept->is_closed());
  EXPECT_FALSE(kept->send_blocking(1));
  kept.reset();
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
    asio::co_spawn(
        io,
        [tx, p]() mutable -> asio::awaitable<void> {
          for (int i = 0; i < 200; ++i) co_await tx.send(p * 1000 + i);
        },
        asio::detached);
  }
  std::thread t([tx2 = tx]() mutable {
    for (int i = 0; i < 200; ++i) tx2.send_blocking(2000 + i);
  });
  tx.reset();
  asio::co_spawn(
      io,
      [&, rx = std::move(rx)]() mutable -> asio::awaitable<void> {
        while (auto v = co_await rx.recv()) got.push_back(*v);
        work.reset();
      },
      asio::detached);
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
    asio::co_spawn(
        io,
        [tx, &failed]() mutable -> asio::awaitable<void> {
          if (!co_await tx.send(1)) ++failed;
        },
        asio::detached);
  }
  io.poll();
  rx.close();
  io.run();
  EXPECT_EQ(failed, 3);
}

// One runtime thread is kept busy, so the other one alone runs what is queued, in
// queue order: a receiver woken with Wake::Post is queued at once, ahead of the
// sending task's own next step; one woken with Wake::AfterThisTask is held on the
// sending thread until that task yields, so no other thread is woken for it.
TEST(Channel, AReceiverWokenAfterThisTaskWaitsUntilTheSendingTaskYields) {
  struct Case {
    Wake how;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {Wake::Post, {"sent", "received", "sender went on"}},
      {Wake::AfterThisTask, {"sent", "sender went on", "received"}},
  };
  for (const auto& c : cases) {
    asio::io_context io(2);
    auto work = asio::make_work_guard(io);
    std::promise<void> parked, release;
    auto released = release.get_future();
    asio::post(io, [&] {
      parked.set_value();
      released.wait_for(std::chrono::seconds(60));
    });
    std::thread a([&] { io.run(); }), b([&] { io.run(); });
    parked.get_future().wait();

    auto [tx, rx] = make_channel<int>(1, io.get_executor(), nullptr, c.how);
    std::mutex mu;
    std::condition_variable noted;
    std::vector<std::string> order;
    auto note = [&](const char* what) {
      std::lock_guard lk(mu);
      order.push_back(what);
      noted.notify_all();
    };
    // The free thread runs the receiver until it waits, then the sender.
    asio::co_spawn(
        io,
        [&, rx = std::move(rx)]() mutable -> asio::awaitable<void> {
          if (co_await rx.recv()) note("received");
        },
        asio::detached);
    asio::co_spawn(
        io,
        [&, tx = std::move(tx)]() mutable -> asio::awaitable<void> {
          EXPECT_EQ(tx.try_send(1), SendStatus::Ok);
          note("sent");
          co_await asio::post(io, asio::use_awaitable);
          note("sender went on");
        },
        asio::detached);

    {
      std::unique_lock lk(mu);
      noted.wait_for(lk, std::chrono::seconds(60), [&] { return order.size() == 3; });
    }
    release.set_value();
    work.reset();
    a.join();
    b.join();
    EXPECT_EQ(order, c.order) << (c.how == Wake::Post ? "Wake::Post" : "Wake::AfterThisTask");
  }
}

}  // namespace
}  // namespace corvane
