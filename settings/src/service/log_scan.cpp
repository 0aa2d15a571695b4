/*
 * Turns log text into status data. parse_log_line is the gate: connection_flags and
 * rejected_fingerprints split their text into lines, drop those it refuses, then compare target,
 * level and message with fixed texts. connection_flags replays the lines from first to last, so a
 * later line overrides an earlier one and the result is the state at the end of the text. Nothing
 * is kept between calls.
 */
#include "service/log_scan.hpp"

#include <algorithm>
#include <optional>

#include "corvane/core/path_text.hpp"
#include "corvane/core/text_lines.hpp"
#include "corvane/proto/utf8.hpp"
#include "service/file_tail.hpp"

namespace corvane::settings {

namespace {

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// Entries stay in the list, so a computer that reconnects keeps its place in the order.
void all_disconnected(std::vector<ConnectionFlag>& flags) {
  for (ConnectionFlag& f : flags) f.connected = false;
}

// The message without the count the main program appends to a repeated line,
// " (repeated N more time)" or "... times)".
std::string_view without_repeat_count(std::string_view message) {
  // For "lost (repeated 3 more times)" the ending comes off, then the digit 3, then the 11
  // characters of " (repeated ", which leaves "lost". Without a digit, or without that opening,
  // the message stays whole.
  for (std::string_view end : {std::string_view(" more time)"), std::string_view(" more times)")}) {
    if (!message.ends_with(end)) continue;
    std::string_view head = message.substr(0, message.size() - end.size());
    std::size_t digits = 0;
    while (digits < head.size() && head[head.size() - 1 - digits] >= '0' && head[head.size() - 1 - digits] <= '9')
      ++digits;
    head.remove_suffix(digits);
    if (digits > 0 && head.ends_with(" (repeated ")) return head.substr(0, head.size() - 11);
  }
  return message;
}

// The NAME of a message that begins "{open}NAME{close}" (these names are the ones the
// configuration gives, so a quote inside one is the user's own).
std::optional<std::string_view> quoted_before(std::string_view message, std::string_view open, std::string_view close) {
  if (!message.starts_with(open)) return std::nullopt;
  // The search starts after `open`, so a quote in `open` cannot match `close`, and the first
  // `close` ends the name.
  const std::size_t end = message.find(close, open.size());
  if (end == std::string_view::npos) return std::nullopt;
  return message.substr(open.size(), end - open.size());
}

// After "client 'NAME' disconnected" comes the end of the message or ": " and a reason.
bool ends_or_reason(std::string_view message, std::string_view name) {
  // `name` must be what quoted_before found in this same message, or the offset would be wrong.
  // With "client 'a' disconnected: timeout" what remains is ": timeout"; with "client 'a'
  // disconnected by" it is " by", which is refused.
  const std::string_view after =
      message.substr(std::string_view("client '").size() + name.size() + std::string_view("' disconnected").size());
  return after.empty() || after.starts_with(": ");
}

}  // namespace

std::string tail_lines(const std::filesystem::path& file, std::size_t n) {
  auto bytes = read_file_tail(file, n, LOG_TAIL_MAX_BYTES);
  if (!bytes) return "No log yet at " + display_path(file);
  // The tail is read in blocks and may hold more than `n` lines, so it is cut again here.
  return last_lines(utf8::to_lossy(*bytes), n);
}

std::string quoted_name(std::string_view line) {
  const std::size_t open = line.find('\'');
  if (open == std::string_view::npos) return {};
  const std::string_view rest = line.substr(open + 1);
  return std::string(rest.substr(0, rest.find('\'')));
}

void set_connection_flag(std::vector<ConnectionFlag>& flags, std::string_view name, bool connected) {
  auto it = std::find_if(flags.begin(), flags.end(), [&](const ConnectionFlag& f) { return f.name == name; });
  if (it != flags.end()) {
    it->connected = connected;
  } else {
    flags.push_back({std::string(name), connected});
  }
}

// The views in the result point into `line`, so its text must outlive them.
std::optional<LogLine> parse_log_line(std::string_view line) {
  // "YYYY-MM-DDTHH:MM:SS.ffffffZ", as the main program writes its time.
  constexpr std::string_view TIME = "dddd-dd-ddTdd:dd:dd.ddddddZ";
  // 27 for the time, 1 space, 5 for the level and 1 space make 34 characters; with fewer, the
  // fixed offsets below could run past the end.
  if (line.size() < TIME.size() + 1 + 5 + 1) return std::nullopt;
  for (std::size_t i = 0; i < TIME.size(); ++i) {
    const char c = line[i];
    if (TIME[i] == 'd' ? !(c >= '0' && c <= '9') : c != TIME[i]) return std::nullopt;
  }
  std::string_view rest = line.substr(TIME.size());
  if (rest[0] != ' ') return std::nullopt;
  LogLine out;
  out.level = rest.substr(1, 5);
  // Shorter levels are padded on the left, so " INFO" is compared with its space.
  if (out.level != "TRACE" && out.level != "DEBUG" && out.level != " INFO" && out.level != " WARN" &&
      out.level != "ERROR")
    return std::nullopt;
  rest = rest.substr(6);
  if (rest.empty() || rest[0] != ' ') return std::nullopt;
  rest = rest.substr(1);
  const std::size_t colon = rest.find(": ");
  if (colon == std::string_view::npos) return std::nullopt;
  out.target = rest.substr(0, colon);
  // A target holds no space, so a ": " found further on in free text does not pass for its end.
  if (out.target.empty() || out.target.find(' ') != std::string_view::npos) return std::nullopt;
  out.message = without_repeat_count(rest.substr(colon + 2));
  return out;
}

std::vector<ConnectionFlag> connection_flags(std::string_view log_tail) {
  std::vector<ConnectionFlag> flags;
  for (const std::string_view text : split_lines(log_tail)) {
    const auto line = parse_log_line(text);
    if (!line) continue;
    const std::string_view m = line->message;
    if (line->target == "corvane::server" && line->level == " INFO") {
      // A server that starts listening has no clients yet, so what earlier lines left connected is
      // cleared.
      if (quoted_before(m, "server '", "' listening on ")) {
        all_disconnected(flags);
      } else if (auto name = quoted_before(m, "client '", "' connected from ")) {
        set_connection_flag(flags, *name, true);
      } else if (auto gone = quoted_before(m, "client '", "' disconnected"); gone && ends_or_reason(m, *gone)) {
        set_connection_flag(flags, *gone, false);
      }
    } else if (line->target == "corvane::client") {
      // The server's name is its own choice: the main program escapes every quote in it,
      // so the name runs to the quote that ends the message.
      constexpr std::string_view TO_SERVER = "connected to server '";
      // The length test keeps the opening quote from also serving as the closing one when nothing
      // follows it.
      if (line->level == " INFO" && m.size() > TO_SERVER.size() && m.starts_with(TO_SERVER) && m.ends_with('\'')) {
        set_connection_flag(flags, m.substr(TO_SERVER.size(), m.size() - TO_SERVER.size() - 1), true);
      } else if ((line->level == " WARN" && m.starts_with("connection error: ")) ||
                 (line->level == " INFO" && m == "disconnected; reconnecting")) {
        all_disconnected(flags);
      }
    }
  }
  return flags;
}

std::vector<std::string> rejected_fingerprints(std::string_view log_text, const std::vector<TrustedPeer>& trusted) {
  constexpr std::string_view MARKER = "rejected unknown client with fingerprint ";
  std::vector<std::string> out;
  for (const std::string_view text : split_lines(log_text)) {
    const auto line = parse_log_line(text);
    if (!line || line->target != "corvane::server" || line->level != " WARN" || !line->message.starts_with(MARKER))
      continue;
    const std::string_view rest = line->message.substr(MARKER.size());
    std::size_t digits = 0;
    while (digits < rest.size() && is_hex_digit(rest[digits])) ++digits;
    // The whole run of digits is counted, so 65 of them are refused rather than cut to 64.
    if (digits != 64) continue;
    std::string fingerprint(rest.substr(0, 64));
    if (std::find(out.begin(), out.end(), fingerprint) == out.end()) out.push_back(std::move(fingerprint));
  }
  // A trusted fingerprint in capitals still matches a lower-case one from the log, so that client
  // is not listed.
  std::erase_if(out, [&](const std::string& fingerprint) {
    return std::any_of(trusted.begin(), trusted.end(),
                       [&](const TrustedPeer& row) { return equal_ignoring_ascii_case(fingerprint, row.fingerprint); });
  });
  return out;
}

}  // namespace corvane::settings
