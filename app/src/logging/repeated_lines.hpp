// One log line repeated in quick succession, collapsed into a count, so that a
// failure that repeats (an accept loop out of descriptors, a peer that retries)
// cannot flood the log.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvane/host/log_filter.hpp"

namespace corvane {

// A line that repeats the one before it within this time is counted, not written.
inline constexpr std::chrono::seconds REPEAT_WINDOW{5};
// While the repeats go on, their count is written this often.
inline constexpr std::chrono::seconds REPEAT_REPORT_EVERY{60};

struct LogEvent {
  std::chrono::system_clock::time_point time;
  LogLevel level = LogLevel::Info;
  std::string target;
  std::string message;
};

// Decides which lines are written. The first of a run of identical lines (same
// level, target and message) is written; each one that follows the previous within
// REPEAT_WINDOW is counted instead. The count is written as the same line with
// " (repeated {N} more time(s))" appended: before the next different line, when
// REPEAT_WINDOW has passed without a repeat (flush), and every REPEAT_REPORT_EVERY
// while the run lasts.
class RepeatedLines {
 public:
  // The lines to write for `event`, in order (none when it is counted).
  std::vector<LogEvent> take(LogEvent event);
  // The count line once the repeats have paused at `now`.
  std::optional<LogEvent> flush(std::chrono::system_clock::time_point now);

 private:
  std::optional<LogEvent> count_line(std::chrono::system_clock::time_point time);

  std::optional<LogEvent> last_;  // the line of the current run
  std::chrono::system_clock::time_point last_seen_{};
  std::chrono::system_clock::time_point last_written_{};
  std::uint64_t repeats_ = 0;  // counted since the last line written for the run
};

}  // namespace corvane
