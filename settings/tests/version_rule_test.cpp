/*
 * Pins down how dotted version strings are read, compared and sorted, with literal inputs and no
 * state shared between tests. Each test builds on the one before: one component becomes an
 * unsigned 64-bit number or zero, a whole string becomes a vector of them, two strings are ranked
 * as those vectors rank, and a release list is ordered by that ranking.
 */
#include "updates/version_rule.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace corvane::settings {
namespace {

TEST(VersionRule, ComponentsReadAsUnsignedNumbersOrZero) {
  // Both overflow rows are needed: 2^64 would also give 0 by wrapping, while 99999999999999999999
  // would wrap to 7766279631452241919, so only the second tells a rejected number from a wrapped
  // one.
  constexpr std::uint64_t max = 18446744073709551615ull;
  const struct {
    std::string text;
    std::uint64_t value;
  } cases[] = {
      {" 7 ", 7},
      {"+7", 7},
      {"02602", 2602},
      {"\u00a07\u3000", 7},
      {"18446744073709551615", max},
      {"-7", 0},
      {"+", 0},
      {"-", 0},
      {"", 0},
      {"  ", 0},
      {"7a", 0},
      {"x7", 0},
      {"1e3", 0},
      {"++7", 0},
      {"18446744073709551616", 0},
      {"99999999999999999999", 0},
      {"\xff", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(version_component(c.text), c.value) << '"' << c.text << '"';
}

TEST(VersionRule, EveryPieceBetweenDotsCounts) {
  using V = std::vector<std::uint64_t>;
  EXPECT_EQ(parse_version("1.0.2602"), (V{1, 0, 2602}));
  EXPECT_EQ(parse_version("1..2"), (V{1, 0, 2}));
  EXPECT_EQ(parse_version("."), (V{0, 0}));
  EXPECT_EQ(parse_version("1.0."), (V{1, 0, 0}));
  EXPECT_EQ(parse_version(""), (V{0}));
  EXPECT_EQ(parse_version(" 1 . 2 "), (V{1, 2}));
  // The second piece is "0-beta", which is no number and so counts as 0; a beta therefore ties
  // with its final release.
  EXPECT_EQ(parse_version("2.0-beta"), (V{2, 0}));
}

TEST(VersionRule, NewerByFirstDifferenceThenByLength) {
  const struct {
    const char* a;
    const char* b;
    // Both flags false means a tie, as for "1.02" and "1.2", which both read as {1, 2}.
    bool a_newer;
    bool b_newer;
  } cases[] = {
      {"1.0.2602", "1.0.2602", false, false},  {"1.0.2603", "1.0.2602", true, false},   {"1.0.0", "1.0", true, false},
      {"1.1", "1.0.2602", true, false},        {"1.02", "1.2", false, false},           {"abc", "0", false, false},
      {"1.0.2602.1", "1.0.2602", true, false}, {"1.0.2602.0", "1.0.2602", true, false}, {"1.10", "1.9", true, false},
      {"2", "1.99.99", true, false},           {"2.0-beta", "2.0", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compare_versions(c.a, c.b), c.a_newer) << c.a << " vs " << c.b;
    EXPECT_EQ(compare_versions(c.b, c.a), c.b_newer) << c.b << " vs " << c.a;
  }
}

TEST(VersionRule, SortPutsNewestFirstAndKeepsTiesInFeedOrder) {
  const auto versions = [](const std::vector<Release>& rs) {
    std::vector<std::string> out;
    for (const auto& r : rs) out.push_back(r.version + (r.notes.empty() ? "" : "/" + r.notes));
    return out;
  };
  std::vector<Release> rs{{"1.2", "", "", "", ""}, {"1.10", "", "", "", ""}, {"1.9", "", "", "", ""}};
  sort_releases(rs);
  EXPECT_EQ(versions(rs), (std::vector<std::string>{"1.10", "1.9", "1.2"}));

  // By length "1.5.0" beats "1.5", while "1.5" and "01.5" both read as {1, 5} and must stay in the
  // order a, c, so the sort has to be stable.
  std::vector<Release> ties{
      {"1.5", "", "", "", "a"}, {"1.6", "", "", "", ""}, {"1.5.0", "", "", "", "b"}, {"01.5", "", "", "", "c"}};
  sort_releases(ties);
  EXPECT_EQ(versions(ties), (std::vector<std::string>{"1.6", "1.5.0/b", "1.5/a", "01.5/c"}));
}

}  // namespace
}  // namespace corvane::settings
