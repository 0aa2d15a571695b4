/*
 * Builds one log line, ended by a line feed, from a UTC time, a five-character level, the target
 * and the message. With colour on, the time, level and target are wrapped in terminal escape codes
 * while the message stays plain; both forms share the same time and level text.
 */
#include "corvane/host/log_line.hpp"

#include <fmt/format.h>

namespace corvane {
namespace {

// Each style that is switched on needs a RESET after it, or it would run on into the following
// text.
constexpr std::string_view DIM = "\x1b[2m";
constexpr std::string_view RESET = "\x1b[0m";

std::string_view level_colour(LogLevel level) {
  switch (level) {
    case LogLevel::Trace:
      return "\x1b[35m";
    case LogLevel::Debug:
      return "\x1b[34m";
    case LogLevel::Info:
      return "\x1b[32m";
    case LogLevel::Warn:
      return "\x1b[33m";
    case LogLevel::Error:
      return "\x1b[31m";
  }
  return "";
}

std::string format_time(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  // floor rounds towards the past even before 1970, so the time of day taken below as us - day is
  // never negative.
  const auto us = floor<microseconds>(time);
  const auto day = floor<days>(us);
  const year_month_day ymd{day};
  const hh_mm_ss hms{us - day};
  // The subseconds count microseconds, hence six digits: 5 ms prints as .005000. system_clock
  // counts in UTC, so the Z holds without a zone conversion.
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), hms.hours().count(),
                     hms.minutes().count(), hms.seconds().count(), hms.subseconds().count());
}

}  // namespace

std::string_view level_label(LogLevel level) {
  switch (level) {
    case LogLevel::Trace:
      return "TRACE";
    case LogLevel::Debug:
      return "DEBUG";
    case LogLevel::Info:
      // The leading space pads the label to five characters, so that the targets line up.
      return " INFO";
    case LogLevel::Warn:
      return " WARN";
    case LogLevel::Error:
      return "ERROR";
  }
  return "ERROR";
}

std::string format_log_line(std::chrono::system_clock::time_point time, LogLevel level, std::string_view target,
                            std::string_view message, bool colour) {
  if (!colour) return fmt::format("{} {} {}: {}\n", format_time(time), level_label(level), target, message);
  return fmt::format("{}{}{} {}{}{} {}{}:{} {}\n", DIM, format_time(time), RESET, level_colour(level),
                     level_label(level), RESET, DIM, target, RESET, message);
}

}  // namespace corvane
