#include "corvane/net/read_deadline.hpp"

#include <gtest/gtest.h>

#include <asio/this_coro.hpp>

#include "test_support.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using Ending = TimedRead::Ending;
using test::frame_of;
using testing::Runtime;

// Bytes written by the client end, read with deadlines on the server end.
struct DeadlineLink : test::FramedLink {
  TimedRead read(ReadDeadline& deadline, ReadDeadline::Clock::time_point until) { return rt.run(deadline.read(until)); }
};

TEST(ReadDeadline, ExpiresWithoutLosingAPartFrame) {
  DeadlineLink link;
  const auto bytes = frame_of(msg::Bye{"done"});
  const std::size_t half = bytes.size() / 2;
  link.send_raw({bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(half)});
  auto expired = link.rt.run(read_frame_within(link.reader, 20ms));
  EXPECT_EQ(expired.ending, Ending::Expired);
  EXPECT_FALSE(expired.message);

  link.send_raw({bytes.begin() + static_cast<std::ptrdiff_t>(half), bytes.end()});
  auto got = link.rt.run(read_frame_within(link.reader, 60s));
  ASSERT_EQ(got.ending, Ending::Message);
  EXPECT_EQ(*got.message, Message(msg::Bye{"done"}));
}

struct EndingCase {
  std::string label;
  std::vector<std::uint8_t> sent;
  bool close_after;
  Ending ending;
};

class ReadDeadlineEnding : public ::testing::TestWithParam<EndingCase> {};

// Whatever comes before the deadline ends the read as read_frame would.
TEST_P(ReadDeadlineEnding, BeforeTheDeadline) {
  const auto& c = GetParam();
  DeadlineLink link;
  ReadDeadline deadline(link.reader);
  if (!c.sent.empty()) link.send_raw(c.sent);
  if (c.close_after) link.pair.client.stream->close();
  auto got = link.read(deadline, ReadDeadline::Clock::now() + 60s);
  EXPECT_EQ(got.ending, c.ending);
  EXPECT_EQ(got.message.has_value(), c.ending == Ending::Message);
  EXPECT_EQ(got.error.has_value(), c.ending == Ending::Failed);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadDeadlineEnding,
                         ::testing::Values(EndingCase{"frame", frame_of(msg::Heartbeat{}), false, Ending::Message},
                                           EndingCase{"closed", {}, true, Ending::Closed},
                                           EndingCase{"oversize", {0xff, 0xff, 0xff, 0xff}, false, Ending::Failed}),
                         [](const auto& info) { return info.param.label; });

TEST(ReadDeadline, NoDeadlineWaitsForTheFrame) {
  DeadlineLink link;
  ReadDeadline deadline(link.reader);
  auto pending = link.rt.start(deadline.read(ReadDeadline::NONE));
  link.send_raw(frame_of(msg::Heartbeat{}));
  ASSERT_EQ(pending.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(pending.get().ending, Ending::Message);
}

// A deadline that passes after its read returned ends no later read.
TEST(ReadDeadline, PassingBetweenReadsEndsNothing) {
  DeadlineLink link;
  ReadDeadline deadline(link.reader);
  link.send_raw(frame_of(msg::Heartbeat{}));
  const auto soon = ReadDeadline::Clock::now() + 10ms;
  EXPECT_EQ(link.read(deadline, soon).ending, Ending::Message);

  auto pending = link.rt.start(deadline.read(ReadDeadline::NONE));
  link.send_raw(frame_of(msg::Bye{"x"}));
  ASSERT_EQ(pending.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(pending.get().ending, Ending::Message);
}

// An earlier deadline than the one the timer is set for still ends its read.
TEST(ReadDeadline, AnEarlierDeadlineExpires) {
  DeadlineLink link;
  auto wake = std::make_shared<Waker>(link.rt.executor());
  ReadDeadline deadline(link.reader, wake);
  auto pending = link.rt.start(deadline.read(ReadDeadline::Clock::now() + 1h));
  wake->notify();
  ASSERT_EQ(pending.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(pending.get().ending, Ending::Woken);
  EXPECT_EQ(link.read(deadline, ReadDeadline::Clock::now() + 10ms).ending, Ending::Expired);
}

// Each notify of the waker ends the read waiting, or the next one; no frame is lost.
TEST(ReadDeadline, AWakerEndsTheReadInProgressOrTheNext) {
  DeadlineLink link;
  auto wake = std::make_shared<Waker>(link.rt.executor());
  ReadDeadline deadline(link.reader, wake);
  auto pending = link.rt.start(deadline.read(ReadDeadline::NONE));
  wake->notify();
  ASSERT_EQ(pending.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(pending.get().ending, Ending::Woken);

  const auto bytes = frame_of(msg::Heartbeat{});
  link.send_raw({bytes.begin(), bytes.begin() + 2});
  wake->notify();
  // The watcher may take the notify before or after this read starts: either way
  // the read is woken.
  EXPECT_EQ(link.read(deadline, ReadDeadline::NONE).ending, Ending::Woken);
  link.send_raw({bytes.begin() + 2, bytes.end()});
  EXPECT_EQ(link.read(deadline, ReadDeadline::NONE).ending, Ending::Message);
}

}  // namespace
}  // namespace corvane
