/*
 * Orders dotted versions by number, not by text. Each becomes a list of 64-bit components, and the
 * lists are compared with the operands swapped, so that "less" means newer. The single comparison
 * and the sort use the same rule and so agree on which release comes first.
 */
#include "updates/version_rule.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "corvane/proto/utf8.hpp"

namespace corvane::settings {

// Nothing is reported as an error: "+7" and "007" give 7, while "1a", "-3" and an empty text give
// 0.
std::uint64_t version_component(std::string_view text) {
  std::string_view s = utf8::trim_white_space(text);
  if (s.empty() || s == "+" || s == "-") return 0;
  if (s.front() == '+') s.remove_prefix(1);
  constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return 0;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, which would wrap round. 18446744073709551615 still fits; with a
    // last digit of 6 the component becomes 0.
    if (value > (max - digit) / 10) return 0;
    value = value * 10 + digit;
  }
  return value;
}

std::vector<std::uint64_t> parse_version(std::string_view text) {
  std::vector<std::uint64_t> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = text.find('.', start);
    // Empty parts count as 0, so "1..2" gives {1, 0, 2} and an empty text gives {0}.
    out.push_back(version_component(text.substr(start, dot == std::string_view::npos ? text.npos : dot - start)));
    if (dot == std::string_view::npos) return out;
    start = dot + 1;
  }
}

// True when `a` is strictly newer: "1.10" beats "1.9", and "1.2.0" beats "1.2" by its length.
bool compare_versions(std::string_view a, std::string_view b) {
  const auto x = parse_version(a);
  const auto y = parse_version(b);
  // Lexicographic order is exactly the rule: first difference, else the longer list.
  return std::lexicographical_compare(y.begin(), y.end(), x.begin(), x.end());
}

void sort_releases(std::vector<Release>& releases) {
  // Each version read once (a feed may list thousands), then the same stable order as
  // compare_versions gives.
  std::vector<std::pair<std::vector<std::uint64_t>, std::size_t>> keys;
  keys.reserve(releases.size());
  for (std::size_t i = 0; i < releases.size(); ++i) keys.emplace_back(parse_version(releases[i].version), i);
  // The index is left out of the comparison, so stable_sort keeps equal versions in feed order.
  std::stable_sort(keys.begin(), keys.end(), [](const auto& x, const auto& y) {
    return std::lexicographical_compare(y.first.begin(), y.first.end(), x.first.begin(), x.first.end());
  });
  std::vector<Release> sorted;
  sorted.reserve(releases.size());
  for (const auto& key : keys) sorted.push_back(std::move(releases[key.second]));
  releases = std::move(sorted);
}

}  // namespace corvane::settings
