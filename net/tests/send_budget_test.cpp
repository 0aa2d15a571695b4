// The rule that holds file data back while the kernel holds what the path needs,
// and the measurements it takes from a real connection.
#include "corvane/net/send_budget.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "corvane/net/tls_connection.hpp"
#include "corvane/testing/eventually.hpp"
#include "test_support.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using test::read_bytes;
using testing::Runtime;

TEST(SendBudget, IsWhatThePathCarriesInItsRoundTripAndTheMarginAtLeastTheFloor) {
  struct Case {
    std::uint64_t rate;
    std::uint32_t min_rtt_us;
    std::optional<std::uint64_t> budget;
  };
  const std::uint64_t margin = FILE_IN_FLIGHT_MARGIN_US;
  const Case cases[] = {
      {0, 500, std::nullopt},                                      // not measured: no limit
      {50'000'000, 100, 50'000'000 * (100 + margin) / 1'000'000},  // 400 Mbit/s
      {125'000'000, 50, 125'000'000 * (50 + margin) / 1'000'000},  // 1 Gbit/s
      {1'000, 1'000, FILE_IN_FLIGHT_FLOOR},                        // a rate still rising from nothing
      {1'000'000, 0, FILE_IN_FLIGHT_FLOOR},
      {3'000'000'000, 20, 3'000'000'000ULL * (20 + margin) / 1'000'000},  // loopback
      {~0ULL, ~0U,
       ~0ULL / 1'000'000 * (std::uint64_t{~0U} + margin) +
           ~0ULL % 1'000'000 * (std::uint64_t{~0U} + margin) / 1'000'000},  // no overflow
  };
  for (const auto& c : cases) {
    EXPECT_EQ(file_in_flight_budget(c.rate, c.min_rtt_us), c.budget) << c.rate << " B/s, " << c.min_rtt_us << " us";
  }
}

TEST(SendBudget, AdmitsWhatFitsInWholePiecesAndAnIndivisibleMessageOnceTheKernelHoldsNothing) {
  struct Case {
    std::uint64_t unacknowledged, message;
    bool divisible;
    std::optional<std::uint64_t> budget;
    std::optional<std::uint64_t> admitted;
  };
  constexpr std::uint64_t K = 1024;
  const Case cases[] = {
      {1 << 20, 32 * K, true, std::nullopt, 32 * K},  // no budget
      {8 * K, 8 * K, true, 16 * K, 8 * K},            // fits exactly
      {8 * K, 0, false, 16 * K, 0},                   // a message without data
      {0, 32 * K, true, 16 * K, 16 * K},              // the pieces that fit
      {5 * K, 32 * K, true, 16 * K, 8 * K},           // whole pieces only
      {13 * K, 32 * K, true, 16 * K, std::nullopt},   // not one piece
      {20 * K, 0, true, 16 * K, std::nullopt},        // over it already
      {0, 32 * K, false, 16 * K, 32 * K},             // indivisible: whole once nothing is held
      {1, 32 * K, false, 16 * K, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(file_bytes_admitted(c.unacknowledged, c.message, c.divisible, c.budget), c.admitted)
        << c.unacknowledged << " held, " << c.message << " more" << (c.divisible ? "" : " (indivisible)");
  }
}

#ifndef _WIN32
// Linux measures the path of every connection.
TEST(SendBudget, AConnectionReportsItsPathAndNothingHeldOnceThePeerHasReadEverything) {
  Runtime rt;
  auto pair = test::connect_pair(rt);
  auto& conn = *pair.server.stream;
  const std::vector<std::uint8_t> block(256 * 1024, 0x5a);
  ASSERT_FALSE(rt.run(conn.write_all(asio::buffer(block))));
  auto held = conn.send_path();
  ASSERT_TRUE(held);
  EXPECT_LE(held->unacknowledged, block.size() + 4096);  // the data and its records' framing at most
  ASSERT_GE(rt.run(read_bytes(pair.client.stream, block.size())), block.size());
  ASSERT_TRUE(testing::eventually(
      [&] {
        auto path = conn.send_path();
        return path && path->unacknowledged == 0;
      },
      10s));
  auto path = conn.send_path();
  ASSERT_TRUE(path);
  EXPECT_GT(path->delivery_rate, 0u);
  EXPECT_GT(path->min_rtt_us, 0u);
  conn.close();
  EXPECT_TRUE(testing::eventually([&] { return !conn.send_path(); }, 10s));
}
#endif

}  // namespace
}  // namespace corvane
