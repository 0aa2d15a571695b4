/*
 * Parses corvane's log lines and waits for one to appear in a file that another process may still
 * be writing. Each kind of wait ends in wait_until, which rereads the whole file about every 20
 * ms; the other methods only supply the test for a single line. Indices count from the start of
 * the file, so a line count taken before an action can be passed as `from` to skip what was logged
 * earlier.
 */
#include "harness/log_watch.hpp"

#include <thread>

#include "harness/support.hpp"

namespace corvane::e2e {

std::optional<LogLine> parse_log_line(std::string_view line) {
  // The padding is part of the level alternatives, so " INFO" matches with its space, which is cut
  // off below. The target takes colons only in pairs and so ends at the first single one:
  // "corvane::server: a: b" has the message "a: b".
  static const std::regex layout(
      R"(^(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{6}Z) (TRACE|DEBUG| INFO| WARN|ERROR) ([^ :]+(?:::[^ :]+)*): (.*)$)");
  std::cmatch m;
  if (!std::regex_match(line.data(), line.data() + line.size(), m, layout)) return std::nullopt;
  LogLine l;
  l.time = m[1];
  l.level = m[2];
  if (!l.level.empty() && l.level[0] == ' ') l.level.erase(0, 1);
  l.target = m[3];
  l.message = m[4];
  return l;
}

std::string LogFile::contents() const { return read_file(path_); }

std::vector<std::string> LogFile::lines() const {
  std::string text = contents();
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    auto nl = text.find('\n', start);
    if (nl == std::string::npos) break;
    out.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return out;
}

std::optional<Hit> LogFile::wait_until(const std::function<bool(const std::string&)>& pred,
                                       std::chrono::milliseconds timeout, std::size_t from,
                                       const StillRunning& owner) const {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    // Check the owner before reading, so lines written just before it ended are seen.
    bool ended = owner && !owner();
    auto all = lines();
    for (std::size_t i = from; i < all.size(); ++i) {
      if (pred(all[i])) return Hit{i, all[i]};
    }
    // Tested after the read, so that a timeout of 0 still gets one full look at the file; find()
    // relies on this.
    if (ended || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::optional<Hit> LogFile::wait_for(std::string_view needle, std::chrono::milliseconds timeout, std::size_t from,
                                     const StillRunning& owner) const {
  std::string n(needle);
  return wait_until(
      [&](const std::string& line) {
        // When the line parses, only its message is searched, so the needle cannot match in the
        // time or the target.
        auto parsed = parse_log_line(line);
        return (parsed ? parsed->message : line).find(n) != std::string::npos;
      },
      timeout, from, owner);
}

std::optional<Hit> LogFile::wait_for_message(const std::regex& re, std::chrono::milliseconds timeout, std::size_t from,
                                             const StillRunning& owner) const {
  return wait_until(
      [&](const std::string& line) {
        auto parsed = parse_log_line(line);
        return parsed && std::regex_match(parsed->message, re);
      },
      timeout, from, owner);
}

std::optional<Hit> LogFile::find(std::string_view needle, std::size_t from) const {
  return wait_for(needle, std::chrono::milliseconds(0), from);
}

std::string regex_escape(std::string_view text) {
  static const std::string special = R"(\^$.|?*+()[]{})";
  std::string out;
  for (char c : text) {
    if (special.find(c) != std::string::npos) out += '\\';
    out += c;
  }
  return out;
}

}  // namespace corvane::e2e
