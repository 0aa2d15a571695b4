// Large frames through the TLS connection: many records per frame, both
// directions at once, and reads abandoned in the middle of a frame.
#include <gtest/gtest.h>

#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include "corvane/net/framed.hpp"
#include "test_support.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using namespace asio::experimental::awaitable_operators;
using testing::Runtime;

// A chunk whose bytes depend on its id and position, so that a lost, repeated
// or reordered byte shows.
msg::FileChunk patterned_chunk(std::uint64_t id, std::size_t size) {
  msg::FileChunk c;
  c.id = id;
  c.offset = id * 1000;
  c.data.resize(size);
  for (std::size_t i = 0; i < size; ++i) c.data[i] = static_cast<std::uint8_t>((i * 131 + id * 7 + (i >> 13)) & 0xff);
  return c;
}

// Frame sizes around the 16 KiB record size and well past it.
const std::vector<std::size_t> SIZES = {0, 1, 16370, 16384, 16385, 65536, 262144, 262144 + 4093, 3 * 1048576 + 5};

asio::awaitable<bool> send_all(std::shared_ptr<TlsConnection> conn, int rounds) {
  WriteHalf out{std::move(conn)};
  for (int r = 0; r < rounds; ++r)
    for (std::size_t i = 0; i < SIZES.size(); ++i)
      if (!co_await write_frame(out, patterned_chunk(static_cast<std::uint64_t>(r) * 100 + i, SIZES[i])))
        co_return false;
  co_return static_cast<bool>(co_await write_frame(out, msg::Heartbeat{}));
}

// Reads until the Heartbeat; returns how many chunks came intact and in order.
asio::awaitable<int> receive_all(std::shared_ptr<TlsConnection> conn, int rounds) {
  FramedReader reader{ReadHalf{std::move(conn)}};
  int intact = 0;
  for (int r = 0; r < rounds; ++r) {
    for (std::size_t i = 0; i < SIZES.size(); ++i) {
      auto m = co_await reader.read_frame();
      if (!m || !*m) co_return intact;
      if (**m != Message(patterned_chunk(static_cast<std::uint64_t>(r) * 100 + i, SIZES[i]))) co_return intact;
      ++intact;
    }
  }
  auto last = co_await reader.read_frame();
  if (!last || !*last || !std::holds_alternative<msg::Heartbeat>(**last)) co_return -1;
  co_return intact;
}

TEST(Bulk, LargeFramesArriveIntactInBothDirectionsAtOnce) {
  Runtime rt;
  auto pair = test::connect_pair(rt);
  constexpr int ROUNDS = 3;
  const int expected = ROUNDS * static_cast<int>(SIZES.size());
  auto server_got = rt.start(receive_all(pair.server.stream, ROUNDS));
  auto client_got = rt.start(receive_all(pair.client.stream, ROUNDS));
  auto client_sent = rt.start(send_all(pair.client.stream, ROUNDS));
  auto server_sent = rt.start(send_all(pair.server.stream, ROUNDS));
  for (auto* f : {&client_sent, &server_sent}) {
    ASSERT_EQ(f->wait_for(30s), std::future_status::ready);
    EXPECT_TRUE(f->get());
  }
  for (auto* f : {&server_got, &client_got}) {
    ASSERT_EQ(f->wait_for(30s), std::future_status::ready);
    EXPECT_EQ(f->get(), expected);
  }
}

TEST(Bulk, ReadsAbandonedMidFrameLoseNothing) {
  // Every read races a short timer and is often dropped halfway through a large
  // frame; the next read goes on where it stopped. One thread: a timer that wins
  // is always seen by the read it beat.
  Runtime rt(1);
  auto pair = test::connect_pair(rt);
  constexpr int ROUNDS = 2;
  auto sent = rt.start(send_all(pair.client.stream, ROUNDS));
  auto got = rt.run(
      [](std::shared_ptr<TlsConnection> conn) -> asio::awaitable<std::pair<int, int>> {
        FramedReader reader{ReadHalf{conn}};
        auto ex = co_await asio::this_coro::executor;
        int intact = 0, abandoned = 0;
        for (int r = 0; r < ROUNDS; ++r) {
          for (std::size_t i = 0; i < SIZES.size();) {
            asio::steady_timer timer(ex, 200us);
            auto raced = co_await (reader.read_frame() || timer.async_wait(asio::use_awaitable));
            if (raced.index() == 1) {
              if (++abandoned > 200000) co_return std::pair{intact, abandoned};
              continue;
            }
            auto& m = std::get<0>(raced);
            if (!m || !*m || **m != Message(patterned_chunk(static_cast<std::uint64_t>(r) * 100 + i, SIZES[i])))
              co_return std::pair{intact, abandoned};
            ++intact;
            ++i;
          }
        }
        co_return std::pair{intact, abandoned};
      }(pair.server.stream),
      std::chrono::milliseconds(60000));
  EXPECT_EQ(got.first, ROUNDS * static_cast<int>(SIZES.size())) << got.second << " reads abandoned";
  ASSERT_EQ(sent.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(sent.get());
  EXPECT_GT(got.second, 0);
}

TEST(Bulk, WriteWhileTheReaderWaitsGoesOutAtOnce) {
  // A read pending on the same connection holds up neither a large write nor the
  // peer's reply to it.
  Runtime rt;
  auto pair = test::connect_pair(rt);
  FramedReader server_in{ReadHalf{pair.server.stream}};
  auto pending = rt.start(server_in.read_frame());
  WriteHalf server_out{pair.server.stream};
  FramedReader client_in{ReadHalf{pair.client.stream}};
  WriteHalf client_out{pair.client.stream};
  for (std::uint64_t i = 0; i < 4; ++i) {
    // The frame is larger than the connection's socket buffers: it leaves as the peer reads.
    const Message big = patterned_chunk(i, 700000);
    auto written = rt.start(write_frame(server_out, big));
    auto m = rt.run(client_in.read_frame(), 5s);
    ASSERT_EQ(written.wait_for(5s), std::future_status::ready);
    ASSERT_TRUE(written.get());
    ASSERT_TRUE(m && *m);
    EXPECT_EQ(**m, big);
  }
  EXPECT_EQ(pending.wait_for(0ms), std::future_status::timeout);
  ASSERT_TRUE(rt.run(write_frame(client_out, patterned_chunk(9, 300000)), 5s));
  ASSERT_EQ(pending.wait_for(5s), std::future_status::ready);
  auto m = pending.get();
  ASSERT_TRUE(m && *m);
  EXPECT_EQ(**m, Message(patterned_chunk(9, 300000)));
}

}  // namespace
}  // namespace corvane
