/*
 * Checks how runs of the same log line are shortened to the line itself and a later count. Each
 * test builds a list of steps, and written() feeds them to one RepeatedLines, events through take
 * and pauses through flush, collecting what comes out as text. Times are offsets from a fixed T0
 * carried by the events and flushes, so no test waits for a real clock.
 */
#include "logging/repeated_lines.hpp"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

const Clock::time_point T0 = Clock::time_point(std::chrono::hours(490000));

LogEvent warn(std::string message, Clock::duration at) {
  return LogEvent{T0 + at, LogLevel::Warn, "corvane::server", std::move(message)};
}

// What is written for a sequence of events and flushes, as "+{ms} {message}".
struct Step {
  std::optional<LogEvent> event;  // none: a flush
  // Read only for a flush; an event brings its own time.
  Clock::duration at;
};

std::vector<std::string> written(const std::vector<Step>& steps) {
  RepeatedLines lines;
  std::vector<std::string> out;
  auto note = [&](const LogEvent& e) {
    out.push_back(std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(e.time - T0).count()) + " " +
                  e.message);
  };
  for (const auto& s : steps) {
    if (s.event) {
      // take can return nothing (a repeat), one line, or two: a different line after repeats
      // yields their count first and then itself.
      for (const auto& e : lines.take(*s.event)) note(e);
    } else if (auto counted = lines.flush(T0 + s.at)) {
      note(*counted);
    }
  }
  return out;
}

TEST(RepeatedLines, ARunOfOneLineIsWrittenOnceAndThenCounted) {
  const std::string emfile = "handshake failed: io: Too many open files";
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<std::string> out;
  };
  // A run ends 5 s after its last line: with a repeat at 1 s, the flush at 5 s yields nothing and
  // the one at 6 s yields the count.
  const std::vector<Case> cases = {
      {"different lines all pass",
       {{warn("a", 0ms), 0ms}, {warn("b", 1ms), 1ms}, {warn("a", 2ms), 2ms}},
       {"0 a", "1 b", "2 a"}},
      {"the count comes before the next different line",
       {{warn(emfile, 0ms), 0ms}, {warn(emfile, 10ms), 10ms}, {warn(emfile, 20ms), 20ms}, {warn("x", 30ms), 30ms}},
       {"0 " + emfile, "30 " + emfile + " (repeated 2 more times)", "30 x"}},
      {"or once the repeats pause",
       {{warn(emfile, 0ms), 0ms},
        {warn(emfile, 1s), 1s},
        {std::nullopt, 5s},  // only 4 s since the last repeat
        {std::nullopt, 6s}},
       {"0 " + emfile, "6000 " + emfile + " (repeated 1 more time)"}},
      {"the same line after a pause is written again",
       {{warn("a", 0ms), 0ms}, {warn("a", 5s), 5s}, {warn("a", 6s), 6s}, {std::nullopt, 20s}},
       {"0 a", "5000 a", "20000 a (repeated 1 more time)"}},
      {"another level or target is another line",
       {{warn("a", 0ms), 0ms},
        {LogEvent{T0 + 1ms, LogLevel::Info, "corvane::server", "a"}, 1ms},
        {LogEvent{T0 + 2ms, LogLevel::Info, "corvane::client", "a"}, 2ms}},
       {"0 a", "1 a", "2 a"}},
  };
  for (const auto& c : cases) EXPECT_EQ(written(c.steps), c.out) << c.what;
}

TEST(RepeatedLines, ARunThatNeverPausesIsCountedEveryMinute) {
  std::vector<Step> steps;
  // These are 1501 events. Those from 0.1 s to 60 s make the first 600 repeats and those up to 120
  // s the next 600; the last 300 stay unwritten because neither a flush nor another line follows.
  for (int i = 0; i <= 1500; ++i) steps.push_back({warn("spin", i * 100ms), i * 100ms});  // 150 s, 10 a second
  EXPECT_EQ(written(steps), (std::vector<std::string>{"0 spin", "60000 spin (repeated 600 more times)",
                                                      "120000 spin (repeated 600 more times)"}));
}

}  // namespace
}  // namespace corvane
