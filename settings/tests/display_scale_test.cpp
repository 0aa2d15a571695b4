/*
 * Runs two functions over tables of cases: one reads a desktop's scale text into an optional whole
 * number, the other combines that optional with the scale the window system reports.
 */
#include "system/display_scale.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace corvane::settings {
namespace {

TEST(DisplayScale, GdkScaleIsAWholeFactorFromOneToEight) {
  const struct {
    std::string text;
    std::optional<int> want;
  } cases[] = {
      {"1", 1},
      {"2", 2},
      {" 3\n", 3},
      {"8", 8},
      {"9", std::nullopt},
      {"0", std::nullopt},
      {"-2", std::nullopt},
      {"1.5", std::nullopt},
      {"2x", std::nullopt},
      {"", std::nullopt},
      {"two", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_desktop_scale(c.text), c.want) << '"' << c.text << '"';
}

TEST(DisplayScale, TheLargerOfWhatTheWindowSystemReportsAndTheDesktopsFactor) {
  // The two scales are compared, not multiplied: 1.5 reported with a factor of 2 gives 2, not 3.
  // An empty factor leaves the reported scale as it is.
  const struct {
    float reported;
    std::optional<int> factor;
    float want;
  } cases[] = {
      {1.0f, std::nullopt, 1.0f},  // nothing asked
      {1.5f, std::nullopt, 1.5f},  // Xft.dpi 144
      {1.0f, 2, 2.0f},             // GDK_SCALE=2 alone
      {2.0f, 2, 2.0f},             // both, as GTK desktops set them: not four times
      {1.5f, 2, 2.0f},
      {2.5f, 2, 2.5f},
      {1.0f, 1, 1.0f},
  };
  for (const auto& c : cases) EXPECT_FLOAT_EQ(window_scale(c.reported, c.factor), c.want) << c.reported;
}

}  // namespace
}  // namespace corvane::settings
