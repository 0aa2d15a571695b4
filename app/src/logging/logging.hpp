// The process-wide log output: one spdlog sink that filters by (logger name, level),
// collapses a line repeated in quick succession into a count (repeated_lines.hpp)
// and writes finished lines to the console or the rotating log file.
//
// The logger name is the target ("corvane", "corvane::server", "corvane_platform::windows", ...).
// Every logger in spdlog's registry, and every logger made later with logger_for
// or cloned from the default logger, writes through this sink.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/logger.h>
#include <spdlog/sinks/sink.h>

#include "corvane/core/error.hpp"
#include "corvane/host/log_filter.hpp"
#include "logging/rotating_log_file.hpp"

namespace corvane {

// Installs the log output once per process. The filter comes from SPDLOG_LEVEL,
// CORVANE_LOG, `configured_level` or "info" (see choose_filter_text). With `log_file`
// lines go to that rotating file without colours; else to standard output, coloured
// unless NO_COLOR is set to a non-empty value, and with `console_copy` to that
// rotating file as well, without colours. Fails with the operating-system error when
// the log file cannot be opened; a console copy that cannot be opened is left out,
// which the first line on the console says. A second call stops the process with
// "Unable to install global subscriber".
Result<void> init_logging(const std::optional<std::string>& configured_level,
                          const std::optional<std::filesystem::path>& log_file,
                          const std::optional<std::filesystem::path>& console_copy = std::nullopt);

// The service's log output: every line to `file`, without colours, under the fixed
// filter "info" (INFO, WARN and ERROR of every target); no environment variable or
// configuration is consulted. Counts as the process's one installation.
void init_service_logging(RotatingLogFile file);

// Where finished lines go; called under the sink's mutex, one call per line.
class LineOutput {
 public:
  virtual ~LineOutput() = default;
  virtual void write_line(std::string_view line) = 0;
  virtual void flush() {}
};

// One place finished lines go, with or without colour sequences.
struct LineDestination {
  std::unique_ptr<LineOutput> output;
  bool colour = false;
};

// The sink used by init_logging, for callers that bring their own outputs: each line
// goes to every destination, in order.
std::shared_ptr<spdlog::sinks::sink> make_line_sink(LogFilter filter, std::vector<LineDestination> destinations);
std::shared_ptr<spdlog::sinks::sink> make_line_sink(LogFilter filter, std::unique_ptr<LineOutput> output, bool colour);

// The spdlog level that lets through everything `filter` might pass (off when nothing).
spdlog::level::level_enum spdlog_level_for(const LogFilter& filter);

}  // namespace corvane
