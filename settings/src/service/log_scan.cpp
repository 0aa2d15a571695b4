#include "service/log_scan.hpp"

#include <algorithm>

#include "service/file_tail.hpp"
#include "shell/paths.hpp"
#include "corvane/core/text_lines.hpp"
#include "corvane/proto/utf8.hpp"

namespace corvane::settings {

namespace {

bool contains(std::string_view line, std::string_view marker) { return line.find(marker) != std::string_view::npos; }

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

void all_disconnected(std::vector<ConnectionFlag>& flags) {
  for (ConnectionFlag& f : flags) f.connected = false;
}

}  // namespace

std::string tail_lines(const std::filesystem::path& file, std::size_t n) {
  auto bytes = read_file_tail(file, n, LOG_TAIL_MAX_BYTES);
  if (!bytes) return "No log yet at " + display_path(file);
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

std::vector<ConnectionFlag> connection_flags(std::string_view log_tail) {
  std::vector<ConnectionFlag> flags;
  for (const std::string_view line : split_lines(log_tail)) {
    if (contains(line, "server '") && contains(line, "listening on")) {
      all_disconnected(flags);
    } else if (contains(line, "client '") && contains(line, "' connected")) {
      set_connection_flag(flags, quoted_name(line), true);
    } else if (contains(line, "client '") && contains(line, "' disconnected")) {
      set_connection_flag(flags, quoted_name(line), false);
    } else if (contains(line, "connected to server '")) {
      set_connection_flag(flags, quoted_name(line), true);
    } else if (contains(line, "connection error") || contains(line, "disconnected; reconnecting")) {
      all_disconnected(flags);
    }
  }
  return flags;
}

std::vector<std::string> rejected_fingerprints(std::string_view log_text, const std::vector<TrustedPeer>& trusted) {
  constexpr std::string_view MARKER = "rejected unknown client with fingerprint ";
  std::vector<std::string> out;
  for (const std::string_view line : split_lines(log_text)) {
    const std::size_t at = line.find(MARKER);
    if (at == std::string_view::npos) continue;
    const std::string_view rest = line.substr(at + MARKER.size());
    std::size_t digits = 0;
    while (digits < rest.size() && is_hex_digit(rest[digits])) ++digits;
    if (digits != 64) continue;
    std::string fingerprint(rest.substr(0, 64));
    if (std::find(out.begin(), out.end(), fingerprint) == out.end()) out.push_back(std::move(fingerprint));
  }
  std::erase_if(out, [&](const std::string& fingerprint) {
    return std::any_of(trusted.begin(), trusted.end(),
                       [&](const TrustedPeer& row) { return equal_ignoring_ascii_case(fingerprint, row.fingerprint); });
  });
  return out;
}

}  // namespace corvane::settings
