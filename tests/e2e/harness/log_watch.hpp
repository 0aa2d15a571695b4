// Reading and waiting on the log output of a running corvane process.
// A log line is "YYYY-MM-DDTHH:MM:SS.ffffffZ LEVEL target: message" with the level
// right-aligned in five characters.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::e2e {

// Whether the program that writes a log still runs (waits on its log stop early
// once it has ended); empty: not known.
using StillRunning = std::function<bool()>;

struct LogLine {
  std::string time;     // 2026-01-05T09:12:03.481220Z
  std::string level;    // INFO, WARN, ... (without padding)
  std::string target;   // corvane::server
  std::string message;  // the rest
};

// Parses one line of the layout above; nullopt when it does not have that layout.
std::optional<LogLine> parse_log_line(std::string_view line);

struct Hit {
  std::size_t index = 0;  // line number (from 0) in the file
  std::string line;
};

class LogFile {
 public:
  explicit LogFile(std::filesystem::path path) : path_(std::move(path)) {}

  const std::filesystem::path& path() const { return path_; }
  std::string contents() const;
  // Complete lines (a last line without its line feed is not yet counted).
  std::vector<std::string> lines() const;

  // Waits until a complete line with index >= `from` satisfies `pred`, polling the file.
  // Stops early (nullopt) when `owner` is given and has ended. Bounded by `timeout`.
  std::optional<Hit> wait_until(const std::function<bool(const std::string&)>& pred, std::chrono::milliseconds timeout,
                                std::size_t from = 0, const StillRunning& owner = {}) const;
  // A line whose message (or, for lines without the log layout, whole text) contains `needle`.
  std::optional<Hit> wait_for(std::string_view needle, std::chrono::milliseconds timeout, std::size_t from = 0,
                              const StillRunning& owner = {}) const;
  // A line whose message matches `re` in full.
  std::optional<Hit> wait_for_message(const std::regex& re, std::chrono::milliseconds timeout, std::size_t from = 0,
                                      const StillRunning& owner = {}) const;
  // The first line at or after `from` that contains `needle`, without waiting.
  std::optional<Hit> find(std::string_view needle, std::size_t from = 0) const;

 private:
  std::filesystem::path path_;
};

// Escapes a literal text for use inside a std::regex.
std::string regex_escape(std::string_view text);

}  // namespace corvane::e2e
