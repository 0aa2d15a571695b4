/*
 * Turns spdlog records into finished text lines and installs the sink that does it. A record
 * passes the filter, then the repeat counter, which may hold it back or put a count line before
 * it, and what comes out is formatted once for each destination. Setup claims the single
 * installation, opens the outputs, and only then points the existing loggers and the default one
 * at the new sink. The periodic flush started there also drives the repeat counter, so a pending
 * count appears even when no further line arrives.
 */
#include "logging/logging.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <spdlog/spdlog.h>

#include "corvane/core/log.hpp"
#include "corvane/core/path_text.hpp"
#include "corvane/host/log_line.hpp"
#include "corvane/proto/utf8.hpp"
#include "logging/repeated_lines.hpp"
#include "logging/rotating_log_file.hpp"

namespace corvane {
namespace {

// Critical shares the default branch with err. The value off would land there too, which is why
// log() drops it before converting.
LogLevel to_log_level(spdlog::level::level_enum l) {
  switch (l) {
    case spdlog::level::trace:
      return LogLevel::Trace;
    case spdlog::level::debug:
      return LogLevel::Debug;
    case spdlog::level::info:
      return LogLevel::Info;
    case spdlog::level::warn:
      return LogLevel::Warn;
    default:
      return LogLevel::Error;
  }
}

// The filter is const and is read without the lock; the mutex is taken only for lines that pass
// it.
class LineSink final : public spdlog::sinks::sink {
 public:
  LineSink(LogFilter filter, std::vector<LineDestination> destinations)
      : filter_(std::move(filter)), destinations_(std::move(destinations)) {}

  void log(const spdlog::details::log_msg& msg) override {
    if (msg.level == spdlog::level::off) return;
    const std::string_view target(msg.logger_name.data(), msg.logger_name.size());
    const LogLevel level = to_log_level(msg.level);
    if (!filter_.enabled(target, level)) return;
    // The record's name and text are views that last only for this call, while the repeat counter
    // may keep the event for later comparison, so both are copied.
    LogEvent event{msg.time, level, std::string(target), std::string(msg.payload.data(), msg.payload.size())};
    // One lock spans the counting and the writing, so a count line stays directly ahead of the
    // line that ended its run, even with several threads logging.
    std::lock_guard lock(mutex_);
    for (const LogEvent& e : repeated_.take(std::move(event))) write(e);
  }
  void flush() override {
    std::lock_guard lock(mutex_);
    // The count goes out before the outputs are flushed, so the same flush covers it. With a last
    // repeat at 10 s, a flush at 14 s writes no count and one at 15 s does.
    if (auto counted = repeated_.flush(std::chrono::system_clock::now())) write(*counted);
    for (LineDestination& d : destinations_) d.output->flush();
  }
  // format_log_line fixes the layout, so spdlog patterns and formatters have no effect on this
  // sink.
  void set_pattern(const std::string&) override {}
  void set_formatter(std::unique_ptr<spdlog::formatter>) override {}

 private:
  void write(const LogEvent& e) {
    // Formatting is repeated per destination because colour can differ between them.
    for (LineDestination& d : destinations_)
      d.output->write_line(format_log_line(e.time, e.level, e.target, e.message, d.colour));
  }

  const LogFilter filter_;
  std::mutex mutex_;  // guards repeated_ and the destinations' outputs
  RepeatedLines repeated_;
  std::vector<LineDestination> destinations_;
};

class ConsoleOutput final : public LineOutput {
 public:
  void write_line(std::string_view line) override {
    // The view need not end in a null character, so its length is passed. No newline is added
    // here. Flushing after each line shows it at once even when standard output is a pipe.
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  }
  void flush() override { std::fflush(stdout); }
};

class FileOutput final : public LineOutput {
 public:
  explicit FileOutput(RotatingLogFile file) : file_(std::move(file)) {}
  void write_line(std::string_view line) override {
    // Failures go to stderr and not to a logger: logging from here would enter the sink again
    // while this thread holds its mutex.
    if (auto r = file_.write_all(line); !r)
      std::fprintf(stderr, "corvane: failed to write a log line: %s\n", r.error().message().c_str());
  }

 private:
  RotatingLogFile file_;
};

// An unset variable and one that is not valid UTF-8 both give nullopt; a variable set to nothing
// gives an empty string.
std::optional<std::string> env_text(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || !utf8::is_valid(v)) return std::nullopt;
  return std::string(v);
}

// How often the sinks are flushed (and a paused run of repeated lines counted).
constexpr std::chrono::seconds LOG_FLUSH_PERIOD{1};

std::mutex g_mutex;  // guards g_sink, g_level and logger creation
std::shared_ptr<spdlog::sinks::sink> g_sink;
spdlog::level::level_enum g_level = spdlog::level::info;

}  // namespace

std::shared_ptr<spdlog::sinks::sink> make_line_sink(LogFilter filter, std::vector<LineDestination> destinations) {
  return std::make_shared<LineSink>(std::move(filter), std::move(destinations));
}

std::shared_ptr<spdlog::sinks::sink> make_line_sink(LogFilter filter, std::unique_ptr<LineOutput> output, bool colour) {
  // The list is filled by push_back because an initializer list cannot hand over a move-only
  // unique_ptr.
  std::vector<LineDestination> destinations;
  destinations.push_back({std::move(output), colour});
  return make_line_sink(std::move(filter), std::move(destinations));
}

// This is a coarse limit that lets loggers discard lines early; the sink still decides per target.
// If one target is allowed debug and the rest info, every logger runs at debug and the sink drops
// the surplus.
spdlog::level::level_enum spdlog_level_for(const LogFilter& filter) {
  const auto most = filter.most_verbose();
  if (!most) return spdlog::level::off;
  switch (*most) {
    case LogLevel::Trace:
      return spdlog::level::trace;
    case LogLevel::Debug:
      return spdlog::level::debug;
    case LogLevel::Info:
      return spdlog::level::info;
    case LogLevel::Warn:
      return spdlog::level::warn;
    case LogLevel::Error:
      return spdlog::level::err;
  }
  return spdlog::level::off;
}

namespace {

// Stops the process on a second installation.
void claim_installation() {
  // The exchange is atomic, so of two threads arriving together exactly one sees false and
  // continues.
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) {
    std::fputs("Unable to install global subscriber\n", stderr);
    std::abort();
  }
}

// Makes `filter` and `destinations` the process's log output.
void install_output(LogFilter filter, std::vector<LineDestination> destinations) {
  // The level must be read before the filter is moved into the sink.
  const auto level = spdlog_level_for(filter);
  auto sink = make_line_sink(std::move(filter), std::move(destinations));

  std::lock_guard lock(g_mutex);
  g_sink = sink;
  g_level = level;
  // Existing loggers (made before logging was set up) switch to the new sink.
  spdlog::apply_all([&](const std::shared_ptr<spdlog::logger>& l) {
    // Replaces all of the logger's sinks, so its earlier outputs get no more lines from it.
    l->sinks().assign(1, sink);
    l->set_level(level);
  });
  spdlog::set_level(level);
  auto main_logger = std::make_shared<spdlog::logger>("corvane", sink);
  main_logger->set_level(level);
  spdlog::set_default_logger(main_logger);
  // The count of a repeated line is written once the repeats pause.
  spdlog::flush_every(LOG_FLUSH_PERIOD);
}

}  // namespace

Result<void> init_logging(const std::optional<std::string>& configured_level,
                          const std::optional<std::filesystem::path>& log_file,
                          const std::optional<std::filesystem::path>& console_copy) {
  // The claim comes before anything that can fail, so a call that returns an error has still used
  // up the one installation.
  claim_installation();
  const std::string text = choose_filter_text(env_text("SPDLOG_LEVEL"), env_text("CORVANE_LOG"), configured_level);
  // Text that does not parse falls back to "info" and is not treated as an error.
  LogFilter filter = LogFilter::parse(text).value_or(LogFilter::parse("info").value());

  std::vector<LineDestination> destinations;
  // Held until the new sink is in place, since a warning logged earlier would not reach it.
  std::optional<Error> copy_error;
  if (log_file) {
    auto file = open_log_file(*log_file);
    if (!file) return std::unexpected(file.error());
    destinations.push_back({std::make_unique<FileOutput>(std::move(*file)), false});
  } else {
    const char* no_color = std::getenv("NO_COLOR");
    destinations.push_back({std::make_unique<ConsoleOutput>(), no_color == nullptr || *no_color == '\0'});
    // Considered only in console mode; with log_file set, console_copy is ignored.
    if (console_copy) {
      if (auto file = open_log_file(*console_copy)) {
        destinations.push_back({std::make_unique<FileOutput>(std::move(*file)), false});
      } else {
        copy_error = file.error();
      }
    }
  }
  install_output(std::move(filter), std::move(destinations));
  if (copy_error) {
    logger_for("corvane")->warn("cannot write the log file {} ({}): the log goes to the console only, and the "
                                "settings program cannot show it",
                                display_path(*console_copy), copy_error->message());
  }
  return {};
}

// Takes a file that is already open, so there is no opening error to report.
void init_service_logging(RotatingLogFile file) {
  claim_installation();
  std::vector<LineDestination> destinations;
  destinations.push_back({std::make_unique<FileOutput>(std::move(file)), false});
  install_output(LogFilter::parse("info").value(), std::move(destinations));
}

}  // namespace corvane
