/*
 * Tracks the current run of identical lines and its uncounted repeats. It takes no lock, so
 * callers must serialize take and flush.
 */
#include "logging/repeated_lines.hpp"

#include <fmt/format.h>

namespace corvane {

std::optional<LogEvent> RepeatedLines::count_line(std::chrono::system_clock::time_point time) {
  // Calling this resets the count, so no repeat is reported twice.
  if (!last_ || repeats_ == 0) return std::nullopt;
  LogEvent out{time, last_->level, last_->target,
               fmt::format("{} (repeated {} more {})", last_->message, repeats_, repeats_ == 1 ? "time" : "times")};
  repeats_ = 0;
  last_written_ = time;
  return out;
}

std::vector<LogEvent> RepeatedLines::take(LogEvent event) {
  std::vector<LogEvent> out;
  const bool repeat = last_ && event.level == last_->level && event.target == last_->target &&
                      event.message == last_->message && event.time - last_seen_ < REPEAT_WINDOW;
  if (repeat) {
    ++repeats_;
    last_seen_ = event.time;
    // For a line at 0 s repeated every second, the repeat at 60 s writes "repeated 60 more times"
    // and the next report falls at 120 s.
    if (event.time - last_written_ >= REPEAT_REPORT_EVERY) out.push_back(*count_line(event.time));
    return out;
  }
  if (auto pending = count_line(event.time)) out.push_back(std::move(*pending));
  last_seen_ = last_written_ = event.time;
  // Copied first, because the event is moved out below.
  last_ = event;
  out.push_back(std::move(event));
  return out;
}

std::optional<LogEvent> RepeatedLines::flush(std::chrono::system_clock::time_point now) {
  if (now - last_seen_ < REPEAT_WINDOW) return std::nullopt;
  return count_line(now);
}

}  // namespace corvane
