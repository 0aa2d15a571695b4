// The log filter: which events pass, by target and level.
//
// Filter text is a comma-separated list of directives:
//   LEVEL           applies to every target (trace, debug, info, warn, error, off; any case)
//   TARGET=LEVEL    applies to every target that begins with TARGET
//   TARGET          every level of the targets beginning with TARGET
// The most specific (longest) matching directive decides; among equal ones the last.
// No matching directive, or no directives at all, lets nothing pass.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

enum class LogLevel : std::uint8_t { Trace = 0, Debug = 1, Info = 2, Warn = 3, Error = 4 };

struct LogDirective {
  std::string target;               // empty: every target
  std::optional<LogLevel> minimum;  // least severe level that passes; none: off
  bool operator==(const LogDirective&) const = default;
};

class LogFilter {
 public:
  // Strict parse: nothing when any directive is invalid.
  static std::optional<LogFilter> parse(std::string_view text);

  bool enabled(std::string_view target, LogLevel level) const;
  // The most verbose level any directive lets pass; none when nothing can pass.
  std::optional<LogLevel> most_verbose() const;
  const std::vector<LogDirective>& directives() const { return directives_; }

 private:
  std::vector<LogDirective> directives_;
};

// The filter text to use, first match wins: the facility's variable (SPDLOG_LEVEL)
// when set and it parses; else CORVANE_LOG when set (empty counts), else the
// configured level, else "info". Exactly "debug" or "trace" raise only the program's
// own modules; a text that does not parse gives "info". Unset or non-UTF-8 variables
// are passed as none.
std::string choose_filter_text(const std::optional<std::string>& facility_var,
                               const std::optional<std::string>& corvane_log,
                               const std::optional<std::string>& configured_level);

}  // namespace corvane
