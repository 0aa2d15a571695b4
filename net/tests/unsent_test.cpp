// A connection whose peer stops reading: the socket stops counting as writable,
// and the writer that waits for room is woken once the peer reads again.
#include <gtest/gtest.h>

#include <vector>

#include "corvane/net/tls_connection.hpp"
#include "test_support.hpp"

namespace corvane {
namespace {

using test::read_bytes;
using testing::Runtime;

TEST(Unsent, ASocketWhosePeerStopsReadingHasNoRoomUntilThePeerReadsAndThenWakesItsWriter) {
  Runtime rt;
  auto pair = test::connect_pair(rt);
  auto& conn = *pair.server.stream;
  const std::vector<std::uint8_t> block(16 * 1024, 0x5a);
  // Each block is taken at once while the socket reports room; the peer's buffers
  // fill, then the socket has none.
  std::size_t blocks = 0;
  for (; blocks < 4096 && conn.writable_now(); ++blocks) ASSERT_FALSE(rt.run(conn.write_all(asio::buffer(block))));
  ASSERT_FALSE(conn.writable_now()) << "the socket still had room after " << blocks << " blocks";

  auto waker = std::make_shared<Waker>(rt.executor());
  conn.notify_when_writable(waker);
  conn.notify_when_writable(waker);  // one watch at a time
  EXPECT_EQ(rt.run(read_bytes(pair.client.stream, blocks * block.size())), blocks * block.size());
  rt.run(waker->wait());
  EXPECT_TRUE(conn.writable_now());
}

}  // namespace
}  // namespace corvane
