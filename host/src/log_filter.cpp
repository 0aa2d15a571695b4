/*
 * Turns a comma-separated filter text into an ordered list of directives, each a target prefix
 * with a minimum level, and answers from that list whether a message passes. Parsing is all or
 * nothing: one bad item rejects the whole text. For a message, the longest matching prefix
 * decides, whatever its place in the text. The choice between the three text sources uses parse as
 * its validity check, so the text it returns can be parsed again without failing.
 */
#include "corvane/host/log_filter.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace corvane {
namespace {

constexpr bool is_ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_ascii_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_ascii_space(s.back())) s.remove_suffix(1);
  return s;
}

bool iequals(std::string_view a, std::string_view b) {
  // The size check comes first because std::equal reads as many characters from b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// A level name: the minimum level (none for "off"); nothing when it is no level.
std::optional<std::optional<LogLevel>> parse_level(std::string_view s) {
  if (iequals(s, "trace")) return std::optional<LogLevel>(LogLevel::Trace);
  if (iequals(s, "debug")) return std::optional<LogLevel>(LogLevel::Debug);
  if (iequals(s, "info")) return std::optional<LogLevel>(LogLevel::Info);
  if (iequals(s, "warn")) return std::optional<LogLevel>(LogLevel::Warn);
  if (iequals(s, "error")) return std::optional<LogLevel>(LogLevel::Error);
  // The inner type is spelled out because a bare std::nullopt would leave the outer optional empty
  // and make "off" an unknown level.
  if (iequals(s, "off")) return std::optional<LogLevel>(std::nullopt);
  return std::nullopt;
}

bool valid_target(std::string_view t) {
  if (t.empty()) return false;
  return std::none_of(t.begin(), t.end(), [](char c) {
    return is_ascii_space(c) || c == '=' || c == '[' || c == ']' || c == '{' || c == '}' || c == '"' || c == ',';
  });
}

}  // namespace

std::optional<LogFilter> LogFilter::parse(std::string_view text) {
  LogFilter filter;
  std::size_t start = 0;
  // start may equal text.size(), for an empty text or after a trailing comma; substr accepts that
  // position and gives an empty item, which is skipped. So "" and "info," both parse.
  while (start <= text.size()) {
    const std::size_t comma = text.find(',', start);
    const std::size_t end = comma == std::string_view::npos ? text.size() : comma;
    const std::string_view item = trim(text.substr(start, end - start));
    start = end + 1;
    if (!item.empty()) {
      // The first '=' splits the item: "a=b=c" gives the target "a" and the level "b=c", which is
      // no level, so the text is rejected.
      const std::size_t eq = item.find('=');
      if (eq != std::string_view::npos) {
        const std::string_view target = trim(item.substr(0, eq));
        const auto level = parse_level(trim(item.substr(eq + 1)));
        if (!valid_target(target) || !level) return std::nullopt;
        filter.directives_.push_back(LogDirective{std::string(target), *level});
      } else if (const auto level = parse_level(item)) {
        // The empty target is a prefix of every target, so a lone level acts as the default that
        // longer targets override.
        filter.directives_.push_back(LogDirective{"", *level});
      } else {
        if (!valid_target(item)) return std::nullopt;
        // A lone name that is no level lets its target through from Trace up.
        filter.directives_.push_back(LogDirective{std::string(item), LogLevel::Trace});
      }
    }
    if (comma == std::string_view::npos) break;
  }
  return filter;
}

bool LogFilter::enabled(std::string_view target, LogLevel level) const {
  const LogDirective* best = nullptr;
  for (const auto& d : directives_) {
    // This is a plain prefix test without a boundary: "corvane" also matches "corvane_core".
    if (!target.starts_with(d.target)) continue;
    // With >= the later of two equally long targets wins: "debug,warn" acts as "warn".
    if (best == nullptr || d.target.size() >= best->target.size()) best = &d;
  }
  // Nothing passes when no directive matches or when the best one is "off". The comparison needs
  // LogLevel to be ordered from Trace up to Error.
  return best != nullptr && best->minimum && level >= *best->minimum;
}

std::optional<LogLevel> LogFilter::most_verbose() const {
  std::optional<LogLevel> out;
  for (const auto& d : directives_)
    if (d.minimum && (!out || *d.minimum < *out)) out = d.minimum;
  return out;
}

std::string choose_filter_text(const std::optional<std::string>& facility_var,
                               const std::optional<std::string>& corvane_log,
                               const std::optional<std::string>& configured_level) {
  // A set but empty text parses to no directives and is returned as it is, which logs nothing. A
  // text that does not parse is passed over in favour of the other sources.
  if (facility_var && LogFilter::parse(*facility_var)) return *facility_var;
  // Once corvane_log is set, the configured level is not looked at, even if corvane_log turns out
  // not to parse; the result is then "info".
  std::string text = corvane_log ? *corvane_log : configured_level ? *configured_level : std::string("info");
  if (text == "debug" || text == "trace")
    text = fmt::format("info,corvane={0},corvane_core={0},corvane_net={0},corvane_platform={0}", text);
  if (!LogFilter::parse(text)) return "info";
  return text;
}

}  // namespace corvane
