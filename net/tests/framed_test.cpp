#include "corvane/net/framed.hpp"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include "corvane/core/channel.hpp"
#include "corvane/testing/allocation_probe.hpp"
#include "test_support.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using namespace asio::experimental::awaitable_operators;
using test::frame_of;
using testing::Runtime;

// Raw bytes written by the client end, read by a FramedReader on the server end.
struct ReaderLink : test::FramedLink {
  ReadOutcome read() { return rt.run(reader.read_frame()); }
};

TEST(FramedReader, TwoFramesInOneReadComeOutOneByOne) {
  ReaderLink link;
  auto bytes = frame_of(msg::MouseMove{1, 2});
  auto second = frame_of(msg::MouseMove{3, 4});
  bytes.insert(bytes.end(), second.begin(), second.end());
  link.send_raw(bytes);  // one TLS record
  auto first = link.read();
  ASSERT_TRUE(first && *first);
  EXPECT_EQ(**first, Message(msg::MouseMove{1, 2}));
  EXPECT_EQ(link.reader.buffered(), second.size());

  link.pair.client.stream->close();  // the second frame needs no further read
  auto next = link.read();
  ASSERT_TRUE(next && *next);
  EXPECT_EQ(**next, Message(msg::MouseMove{3, 4}));
  auto end = link.read();
  ASSERT_TRUE(end);
  EXPECT_FALSE(end->has_value());
}

TEST(FramedReader, FrameSplitAcrossManyReads) {
  ReaderLink link;
  auto bytes = frame_of(msg::MouseMove{-7, 9});
  auto pending = link.rt.start(link.reader.read_frame());
  for (auto b : bytes) {
    EXPECT_EQ(pending.wait_for(5ms), std::future_status::timeout);
    link.send_raw({b});
  }
  ASSERT_EQ(pending.wait_for(5s), std::future_status::ready);
  auto got = pending.get();
  ASSERT_TRUE(got && *got);
  EXPECT_EQ(**got, Message(msg::MouseMove{-7, 9}));
}

struct CloseCase {
  std::string label;
  std::vector<std::uint8_t> before_close;
};

class FramedClose : public ::testing::TestWithParam<CloseCase> {};

TEST_P(FramedClose, CleanCloseIsEndOfStream) {
  ReaderLink link;
  if (!GetParam().before_close.empty()) link.send_raw(GetParam().before_close);
  link.pair.client.stream->close();
  auto end = link.read();
  ASSERT_TRUE(end) << end.error().display();
  EXPECT_FALSE(end->has_value());
}

INSTANTIATE_TEST_SUITE_P(Where, FramedClose,
                         ::testing::Values(CloseCase{"between_frames", {}}, CloseCase{"mid_header", {0, 0}},
                                           CloseCase{"mid_body", {0, 0, 0, 9, 8, 1}}),
                         [](const auto& info) { return info.param.label; });

TEST(FramedReader, OversizeHeaderFailsBeforeAnyBody) {
  ReaderLink link;
  link.send_raw({0x00, 0x80, 0x00, 0x01});  // 8388609 announced, no body sent
  auto got = link.read();
  ASSERT_FALSE(got);
  ASSERT_EQ(got.error().kind(), NetError::Kind::Frame);
  EXPECT_EQ(*got.error().frame_error(), FrameError::too_large(8388609));
}

TEST(FramedReader, ABufferGrowsWithTheBytesThatCome) {
  // A peer announces the largest frame and sends a little of it: the reader keeps
  // room for what came, not for what was announced.
  ReaderLink link;
  std::vector<std::uint8_t> bytes = {0x00, 0x80, 0x00, 0x00};  // 8 MiB
  bytes.resize(bytes.size() + 1024, 0x01);
  testing::AllocationProbe probe(testing::AllocationProbe::Scope::AllThreads);
  link.send_raw(bytes);
  link.pair.client.stream->close();
  auto end = link.read();
  ASSERT_TRUE(end);
  EXPECT_FALSE(end->has_value());
  EXPECT_LT(probe.largest(), std::size_t{256 * 1024});

  // A whole large frame still arrives.
  ReaderLink big;
  const Message chunk = msg::FileChunk{7, 0, std::vector<std::uint8_t>(6 << 20, 0xAB)};
  auto reading = big.rt.start(big.reader.read_frame());
  big.send_raw(frame_of(chunk));
  ASSERT_EQ(reading.wait_for(20s), std::future_status::ready);
  auto got = reading.get();
  ASSERT_TRUE(got && *got);
  EXPECT_EQ(**got, chunk);
}

TEST(FramedReader, AbandonedReadLosesNoBytes) {
  ReaderLink link;
  auto bytes = frame_of(msg::MouseMove{5, 6});
  link.send_raw({bytes.begin(), bytes.begin() + 3});
  // The read loses the race against a timer and is dropped.
  auto raced = link.rt.run([](FramedReader& reader) -> asio::awaitable<bool> {
    asio::steady_timer timer(co_await asio::this_coro::executor, 100ms);
    auto r = co_await (reader.read_frame() || timer.async_wait(asio::use_awaitable));
    co_return r.index() == 1;
  }(link.reader));
  EXPECT_TRUE(raced);
  link.send_raw({bytes.begin() + 3, bytes.end()});
  auto got = link.read();
  ASSERT_TRUE(got && *got) << (got ? "end of stream" : got.error().display());
  EXPECT_EQ(**got, Message(msg::MouseMove{5, 6}));
}

TEST(WriteFrame, TooLargeWritesNothing) {
  ReaderLink link;
  WriteHalf out{link.pair.client.stream};
  msg::FileChunk huge;
  huge.data.resize(MAX_FRAME_LEN + 1);
  auto r = link.rt.run(write_frame(out, huge));
  ASSERT_FALSE(r);
  ASSERT_EQ(r.error().kind(), NetError::Kind::Frame);
  EXPECT_EQ(r.error().frame_error()->kind, FrameError::Kind::TooLarge);

  ASSERT_TRUE(link.rt.run(write_frame(out, msg::Heartbeat{})));
  auto got = link.read();  // the stream was left untouched: the next frame is intact
  ASSERT_TRUE(got && *got);
  EXPECT_EQ(**got, Message(msg::Heartbeat{}));
}

TEST(WriteFrame, WritesWhileAReadIsPending) {
  // Full duplex on one connection: a pending read on the server never holds up its writes.
  ReaderLink link;
  auto pending = link.rt.start(link.reader.read_frame());
  WriteHalf server_out{link.pair.server.stream};
  FramedReader client_in{ReadHalf{link.pair.client.stream}};
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(link.rt.run(write_frame(server_out, msg::MouseMove{i, i}), 2s));
    auto got = link.rt.run(client_in.read_frame(), 2s);
    ASSERT_TRUE(got && *got);
    EXPECT_EQ(**got, Message(msg::MouseMove{i, i}));
  }
  EXPECT_EQ(pending.wait_for(0ms), std::future_status::timeout);
  link.send_raw(frame_of(msg::Heartbeat{}));
  ASSERT_EQ(pending.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(pending.get());
}

TEST(FramedReader, BufferedFrameNeverReads) {
  ReaderLink link;
  auto bytes = frame_of(msg::MouseMove{1, 2});
  auto second = frame_of(msg::MouseMove{3, 4});
  bytes.insert(bytes.end(), second.begin(), second.end());
  bytes.insert(bytes.end(), {0, 0, 0});  // the start of a third frame's header
  link.send_raw(bytes);
  auto first = link.read();
  ASSERT_TRUE(first && *first);
  EXPECT_EQ(**first, Message(msg::MouseMove{1, 2}));
  auto buffered = link.reader.buffered_frame();
  ASSERT_TRUE(buffered && *buffered && **buffered);
  EXPECT_EQ(***buffered, Message(msg::MouseMove{3, 4}));
  EXPECT_FALSE(link.reader.buffered_frame());  // an incomplete frame: nothing, and no read
  EXPECT_EQ(link.reader.buffered(), 3u);
}

TEST(FramedReader, InterruptedReadLosesNoBytes) {
  ReaderLink link;
  auto& conn = *link.pair.server.stream;
  // A read waiting for data ends when interrupted (or at once, when the
  // interruption comes before it waits).
  auto pending = link.rt.start(link.reader.read_frame());
  conn.interrupt_read();
  ASSERT_EQ(pending.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(read_interrupted(pending.get()));

  // An interruption with no read waiting ends the next wait at once, but what
  // has arrived comes first.
  conn.interrupt_read();
  EXPECT_TRUE(read_interrupted(link.read()));
  conn.interrupt_read();
  link.send_raw(frame_of(msg::MouseMove{5, 6}));
  auto got = link.read();
  ASSERT_TRUE(got && *got);
  EXPECT_EQ(**got, Message(msg::MouseMove{5, 6}));
  EXPECT_TRUE(read_interrupted(link.read()));

  link.send_raw(frame_of(msg::Heartbeat{}));
  auto after = link.read();
  ASSERT_TRUE(after && *after);
  EXPECT_EQ(**after, Message(msg::Heartbeat{}));
}

TEST(FramedReader, TasksOnTheConnectionStrandEchoInOrder) {
  // The reading and the writing task of the server end both run on its strand,
  // where their socket steps go inline.
  ReaderLink link;
  auto server = link.pair.server.stream;
  auto echoes = make_channel<Message>(0, server->strand());
  auto reader = link.rt.start(asio::co_spawn(
      server->strand(),
      [](FramedReader& in, Sender<Message> out) -> asio::awaitable<int> {
        int n = 0;
        for (;;) {
          auto got = co_await in.read_frame();
          if (!got || !*got) co_return n;
          ++n;
          if (!co_await out.send(std::move(**got))) co_return n;
        }
      }(link.reader, std::move(echoes.tx)),
      asio::use_awaitable));
  auto writer = link.rt.start(asio::co_spawn(
      server->strand(),
      [](WriteHalf out, Receiver<Message> in) -> asio::awaitable<bool> {
        while (auto m = co_await in.recv()) {
          if (!co_await write_frame(out, *m)) co_return false;
        }
        co_return true;
      }(WriteHalf{server}, std::move(echoes.rx)),
      asio::use_awaitable));

  WriteHalf client_out{link.pair.client.stream};
  FramedReader client_in{ReadHalf{link.pair.client.stream}};
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(link.rt.run(write_frame(client_out, msg::MouseMove{i, -i}), 2s));
    auto got = link.rt.run(client_in.read_frame(), 2s);
    ASSERT_TRUE(got && *got);
    EXPECT_EQ(**got, Message(msg::MouseMove{i, -i}));
  }
  link.pair.client.stream->close();
  ASSERT_EQ(reader.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(reader.get(), 200);
  ASSERT_EQ(writer.wait_for(5s), std::future_status::ready);
}

}  // namespace
}  // namespace corvane
