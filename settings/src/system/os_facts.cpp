/*
 * Takes version, name and memory facts out of text that the caller has already fetched. The
 * registry and os-release readers return single values, and the two version functions join them
 * into one display line, leaving out the parts that are absent.
 */
#include "system/os_facts.hpp"

#include <charconv>

#include <fmt/format.h>

#include "corvane/core/text_lines.hpp"
#include "corvane/proto/utf8.hpp"

namespace corvane::settings {
namespace {

// An unsigned 32-bit decimal: digits with an optional leading '+', nothing else.
std::optional<std::uint32_t> parse_u32(std::string_view s) {
  // from_chars does not accept a plus sign, so one is removed here. A second plus, a minus or a
  // value above 4294967295 is still refused.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint32_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

void replace_all(std::string& s, std::string_view from, std::string_view to) {
  // The search goes on behind the inserted text, so a replacement that contains `from` cannot loop
  // forever.
  for (std::size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size()))
    s.replace(pos, from.size(), to);
}

// An os-release value: "double quoted" with backslash escapes, 'single quoted' as is,
// or bare with backslash escapes.
std::string unquote_os_release(std::string_view v) {
  std::string out;
  if (!v.empty() && v.front() == '\'') {
    const std::size_t close = v.find('\'', 1);
    // The count is close - 1 because the text starts at index 1: for 'a b' the closing quote is at
    // 4 and three characters are taken. Without a closing quote the rest of the line counts.
    return std::string(v.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
  }
  const bool quoted = !v.empty() && v.front() == '"';
  for (std::size_t i = quoted ? 1 : 0; i < v.size(); ++i) {
    const char c = v[i];
    if (quoted && c == '"') break;
    // The character after a backslash is taken as it is, so an escaped quote does not end the
    // value. A backslash at the very end has nothing to escape and is kept.
    if (c == '\\' && i + 1 < v.size()) {
      out += v[++i];
      continue;
    }
    out += c;
  }
  return out;
}

}  // namespace

std::optional<std::string> reg_query_value(std::string_view output, std::string_view name) {
  for (std::string_view line : split_lines(output)) {
    if (line.find(name) == std::string_view::npos) continue;
    const std::size_t type = line.find("REG_SZ");
    if (type == std::string_view::npos) return std::nullopt;
    // Skips the six characters of "REG_SZ". The line "CurrentBuild  REG_SZ  22000" leaves "22000"
    // after trimming.
    std::string_view rest = line.substr(type + 6);
    rest = rest.substr(0, rest.find("REG_SZ"));
    return std::string(utf8::trim_white_space(rest));
  }
  return std::nullopt;
}

std::string windows_version_text(const std::function<std::optional<std::string>(std::string_view)>& read) {
  std::string product = read("ProductName").value_or("Windows");
  const auto build = read("CurrentBuild");
  if (!build) return product;
  // Windows 11 still has "Windows 10" in its ProductName, so the build number decides. "Windows 10
  // Pro" with build "22000" and no DisplayVersion becomes "Windows 11 Pro (build 22000)". A build
  // that is not a number is shown but renames nothing.
  if (const auto number = parse_u32(*build); number && *number >= 22000)
    replace_all(product, "Windows 10", "Windows 11");
  const auto display = read("DisplayVersion");
  return fmt::format("{}{} (build {})", product, display ? " " + *display : std::string(), *build);
}

std::optional<std::string> os_release_pretty_name(std::string_view text) {
  std::optional<std::string> found;
  for (std::string_view line : split_lines(text)) {
    line = utf8::trim_white_space(line);
    // No break here, because a later assignment replaces an earlier one, as in a shell. 12 is the
    // length of "PRETTY_NAME=".
    if (line.starts_with("PRETTY_NAME=")) found = unquote_os_release(line.substr(12));
  }
  return found;
}

std::string linux_version_text(const std::optional<std::string>& pretty_name,
                               const std::optional<std::string>& kernel_release) {
  // An empty pretty name is treated like a missing one, so the text never starts with a bare
  // kernel part.
  const std::string name = pretty_name && !pretty_name->empty() ? *pretty_name : "Linux";
  if (!kernel_release || kernel_release->empty()) return name;
  return fmt::format("{} (kernel {})", name, *kernel_release);
}

std::optional<std::uint64_t> meminfo_total_bytes(std::string_view text) {
  for (std::string_view line : split_lines(text)) {
    if (!line.starts_with("MemTotal:")) continue;
    std::string_view rest = utf8::trim_white_space(line.substr(9));
    std::uint64_t kib = 0;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), kib);
    // What follows the number must be exactly "kB" once trimmed, so another unit gives nothing
    // instead of a wrong size. "MemTotal:  16384 kB" gives 16777216 bytes.
    if (ec != std::errc() || utf8::trim_white_space(rest.substr(static_cast<std::size_t>(end - rest.data()))) != "kB")
      return std::nullopt;
    return kib * 1024;
  }
  return std::nullopt;
}

}  // namespace corvane::settings
