/*
 * Runs tables of cases through the filter code: which source supplies the filter text, which texts
 * parse, which directive decides for a message, and which level is the most verbose. The expanded
 * texts serve twice, as the expected result of the choice and as the input of the filtering, so
 * the two steps are checked against the same strings.
 */
#include "corvane/host/log_filter.hpp"

#include <gtest/gtest.h>

namespace corvane {
namespace {

// Both constants are compared as strings, so they must match the format text in choose_filter_text
// character for character, order included.
constexpr const char* EXPANDED_DEBUG = "info,corvane=debug,corvane_core=debug,corvane_net=debug,corvane_platform=debug";
constexpr const char* EXPANDED_TRACE = "info,corvane=trace,corvane_core=trace,corvane_net=trace,corvane_platform=trace";

TEST(LogFilterChoice, FirstMatchWins) {
  struct Case {
    std::optional<std::string> facility, corvane_log, configured;
    std::string expected;
  };
  // A facility text that does not parse gives way to the next source, as "not=valid=at all" does
  // to "trace". A bad corvane_log does not: "foo=bar" beside a configured "debug" ends in "info".
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, std::nullopt, "info"},
      {"warn", "debug", std::nullopt, "warn"},
      {"not=valid=at all", "trace", std::nullopt, EXPANDED_TRACE},
      {"debug", std::nullopt, std::nullopt, "debug"},  // the facility's text is used unchanged
      {"", "debug", std::nullopt, ""},                 // set but empty: no directives
      {std::nullopt, "", "debug", ""},
      {std::nullopt, "Debug", std::nullopt, "Debug"},  // only lower-case debug/trace expand
      {std::nullopt, "DEBUG", std::nullopt, "DEBUG"},
      {std::nullopt, "warn,corvane=debug", std::nullopt, "warn,corvane=debug"},
      {std::nullopt, std::nullopt, "debug", EXPANDED_DEBUG},
      {std::nullopt, std::nullopt, "trace", EXPANDED_TRACE},
      {std::nullopt, std::nullopt, "verbose", "verbose"},  // a target named verbose
      {std::nullopt, std::nullopt, "foo=bar", "info"},
      {std::nullopt, "foo=bar", "debug", "info"},
      {std::nullopt, "debug", "warn", EXPANDED_DEBUG},
  };
  for (const auto& c : cases) {
    // The trace names the failing row and shows unset apart from empty, since the two lead to
    // different results.
    SCOPED_TRACE(c.facility.value_or("<unset>") + " | " + c.corvane_log.value_or("<unset>") + " | " +
                 c.configured.value_or("<unset>"));
    EXPECT_EQ(choose_filter_text(c.facility, c.corvane_log, c.configured), c.expected);
  }
}

TEST(LogFilter, StrictParse) {
  // These cover the lenient side: levels in any letter case, spaces around items, an empty last
  // item, and colons within a target.
  for (const char* ok : {"", "info", "OFF", "Trace", "warn,corvane=debug", "corvane::server=trace", "verbose",
                         "info, corvane=debug", "info,", "corvane_platform::windows=error"})
    EXPECT_TRUE(LogFilter::parse(ok)) << ok;
  // Each text breaks a rule of its own, such as a missing target, an empty level, a bracket or a
  // space inside a target; "info,foo=bar" shows that one bad item rejects the good one too.
  for (const char* bad : {"foo=bar", "=info", "corvane=", "a=b=c", "info,foo=bar", "x[span]=info", "a b"})
    EXPECT_FALSE(LogFilter::parse(bad)) << bad;
}

TEST(LogFilter, MostSpecificDirectiveDecides) {
  struct Case {
    const char* filter;
    const char* target;
    LogLevel level;
    bool passes;
  };
  // The two orders of the corvane and corvane::server directives show that length beats position,
  // and "corvane=off,info" that a longer "off" beats a later default. In "info=trace" the part
  // before '=' is a target although it spells a level, so it matches "information".
  const std::vector<Case> cases = {
      {"", "corvane", LogLevel::Error, false},
      {"info", "anything", LogLevel::Info, true},
      {"info", "anything", LogLevel::Debug, false},
      {"Debug", "some_library", LogLevel::Debug, true},
      {"off", "corvane", LogLevel::Error, false},
      {"warn,corvane=debug", "corvane::server", LogLevel::Debug, true},
      {"warn,corvane=debug", "corvane::server", LogLevel::Trace, false},
      {"warn,corvane=debug", "asio", LogLevel::Info, false},
      {"warn,corvane=debug", "asio", LogLevel::Warn, true},
      {"corvane=debug,corvane::server=error", "corvane::server", LogLevel::Warn, false},
      {"corvane=debug,corvane::server=error", "corvane::client", LogLevel::Debug, true},
      {"corvane::server=error,corvane=debug", "corvane::server", LogLevel::Warn, false},
      {"verbose", "corvane", LogLevel::Error, false},
      {"verbose", "verbose::x", LogLevel::Trace, true},
      {"corvane=off,info", "corvane", LogLevel::Error, false},
      {"info,info=trace", "information", LogLevel::Trace, true},
      {"debug,warn", "x", LogLevel::Info, false},  // equal specificity: the later one
      {EXPANDED_DEBUG, "corvane_platform::windows::desktop", LogLevel::Debug, true},
      {EXPANDED_DEBUG, "spdlog", LogLevel::Debug, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.filter) + " / " + c.target);
    const auto f = LogFilter::parse(c.filter);
    // The assertion ends the test before an empty result could be dereferenced below.
    ASSERT_TRUE(f);
    EXPECT_EQ(f->enabled(c.target, c.level), c.passes);
  }
}

TEST(LogFilter, MostVerboseLevel) {
  // An empty filter and "off" both let nothing through, so neither has a most verbose level.
  EXPECT_EQ(LogFilter::parse("")->most_verbose(), std::nullopt);
  EXPECT_EQ(LogFilter::parse("off")->most_verbose(), std::nullopt);
  EXPECT_EQ(LogFilter::parse("warn,corvane=debug")->most_verbose(), LogLevel::Debug);
  // A lone target name stands for Trace, so it sets the most verbose level.
  EXPECT_EQ(LogFilter::parse("verbose")->most_verbose(), LogLevel::Trace);
}

}  // namespace
}  // namespace corvane
