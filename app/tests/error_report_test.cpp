/*
 * Pins the exact text that format_error_report builds from an Error's message and its ordered
 * causes, from no cause at all up to lists whose index needs two digits.
 */
#include "shell/error_report.hpp"
#include "corvane/host/os_error.hpp"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(ErrorReport, Layouts) {
  struct Case {
    Error error;
    std::string report;
  };
  // A lone cause is indented by four spaces without a number; two or more are numbered from 0.
  // Further lines of a cause align with its first: four spaces when alone, seven after "    0: ".
  const std::vector<Case> cases = {
      {Error("config needs a [server] or [client] section"), "Error: config needs a [server] or [client] section\n"},
      {Error("reading /x/corvane.toml", {"No such file or directory (os error 2)"}),
       "Error: reading /x/corvane.toml\n\nCaused by:\n    No such file or directory (os error 2)\n"},
      {Error("opening the Corvane service (is it installed? are you administrator?)",
             {"IO error in winapi call", "Access is denied. (os error 5)"}),
       "Error: opening the Corvane service (is it installed? are you administrator?)\n\nCaused by:\n"
       "    0: IO error in winapi call\n    1: Access is denied. (os error 5)\n"},
      {Error("parsing c.toml", {"TOML parse error at line 1, column 5\n  |\n1 | a =\n  |    ^\nmissing value"}),
       "Error: parsing c.toml\n\nCaused by:\n    TOML parse error at line 1, column 5\n      |\n    1 | a =\n"
       "      |    ^\n    missing value\n"},
      {Error("top", {"first\nsecond line", "other"}),
       "Error: top\n\nCaused by:\n    0: first\n       second line\n    1: other\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_error_report(c.error), c.report);

  // Eleven causes: the index stays right-aligned in five characters.
  std::vector<std::string> many(11, "c");
  const std::string report = format_error_report(Error("m", many));
  // Four spaces before 9 and three before 10 keep the colons in one column; the leading newline in
  // the pattern makes that padding match exactly.
  EXPECT_NE(report.find("\n    9: c\n   10: c\n"), std::string::npos);
}

TEST(ErrorReport, ContextWrapsTheFormerMessage) {
  // The wording for code 2 comes from the platform's system category; context() then puts its own
  // text on top and the former message becomes the only cause, hence unnumbered.
  const Error e = os_error(std::error_code(2, std::system_category())).context("reading a.toml");
  EXPECT_EQ(format_error_report(e),
            "Error: reading a.toml\n\nCaused by:\n    No such file or directory (os error 2)\n");
}

}  // namespace
}  // namespace corvane
