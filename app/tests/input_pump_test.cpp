#include "server/input_pump.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "server/server_state.hpp"

namespace corvane {
namespace {

InputEvent move_number(int i) { return input::MoveRelative{i, 0}; }

// Takes `n` events from `rx` (each wait bounded by the channel's end); their numbers.
std::vector<int> take(Receiver<InputEvent>& rx, int n) {
  std::vector<int> got;
  for (int i = 0; i < n; ++i) {
    auto e = rx.recv_blocking();
    if (!e) break;
    got.push_back(std::get<input::MoveRelative>(*e).dx);
  }
  return got;
}

std::vector<int> numbers(int from, int to) {
  std::vector<int> out;
  for (int i = from; i < to; ++i) out.push_back(i);
  return out;
}

TEST(InputHandOff, EventsGoStraightToTheLoopWhileItHasRoom) {
  auto [tx, rx] = make_channel<InputEvent>(INPUT_EVENT_CAPACITY);
  InputHandOff hand_off(std::move(tx));
  // No pump runs: what the loop can take reaches it from the capture's own call.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(hand_off.deliver(move_number(i)));
  EXPECT_EQ(rx.size(), 3u);
  EXPECT_EQ(take(rx, 3), numbers(0, 3));
}

TEST(InputHandOff, ABurstBeyondTheChannelNeverWaitsAndArrivesWholeInOrder) {
  auto [tx, rx] = make_channel<InputEvent>(INPUT_EVENT_CAPACITY);
  auto hand_off = std::make_shared<InputHandOff>(std::move(tx));
  constexpr int burst = 3 * static_cast<int>(INPUT_EVENT_CAPACITY);
  // The loop reads nothing meanwhile, and the capture's calls still return.
  for (int i = 0; i < burst; ++i) ASSERT_TRUE(hand_off->deliver(move_number(i)));
  EXPECT_EQ(rx.size(), INPUT_EVENT_CAPACITY);

  std::thread pump([hand_off] { hand_off->pump(); });
  auto got = take(rx, INPUT_EVENT_CAPACITY);
  // Events that come while others still wait go behind them.
  for (int i = burst; i < burst + 10; ++i) ASSERT_TRUE(hand_off->deliver(move_number(i)));
  auto rest = take(rx, burst + 10 - static_cast<int>(INPUT_EVENT_CAPACITY));
  got.insert(got.end(), rest.begin(), rest.end());
  EXPECT_EQ(got, numbers(0, burst + 10));

  // Caught up: straight into the channel again.
  ASSERT_TRUE(hand_off->deliver(move_number(-1)));
  EXPECT_EQ(take(rx, 1), std::vector<int>{-1});
  rx.close();  // the pump ends with the next event it moves
  hand_off->deliver(move_number(-2));
  pump.join();
}

TEST(InputHandOff, EndsWhenTheLoopsChannelCloses) {
  auto [tx, rx] = make_channel<InputEvent>(1);
  auto hand_off = std::make_shared<InputHandOff>(std::move(tx));
  ASSERT_TRUE(hand_off->deliver(move_number(0)));
  ASSERT_TRUE(hand_off->deliver(move_number(1)));  // waits for the pump
  std::thread pump([hand_off] { hand_off->pump(); });
  // The pump waits for room until the loop's end goes away; then it ends and the
  // event in its hand is dropped, as is everything later.
  rx.close();
  pump.join();
  EXPECT_FALSE(hand_off->deliver(move_number(2)));
}

}  // namespace
}  // namespace corvane
