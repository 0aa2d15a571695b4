/*
 * Tests the geometry, texts and colours used to draw a computer's monitors as a small picture.
 * Monitor bounds are joined into one union box, scaled by a single factor to fit the target,
 * centred in it, and each tile is then inset by 1.5 on every side. Number size and primary bar are
 * derived from the inset tile, not from the monitor. The later tests cover tooltips, square and
 * dot colours, and the lookup of a computer's status entry.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "layout/canvas_style.hpp"
#include "layout/monitor_miniature.hpp"
#include "layout/monitor_text.hpp"

namespace corvane::settings {
namespace {

// Builds a monitor from position and size; the name is the same for all of them, as these tests do
// not depend on it.
Monitor monitor(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, bool primary = false) {
  return Monitor{"DISPLAY", Rect{x, y, w, h}, primary};
}

// Scaled values are floats, so each side is compared within 0.001; `what` tells which tile failed.
void expect_rect(const RectF& got, const RectF& want, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, 1e-3) << what;
  EXPECT_NEAR(got.y, want.y, 1e-3) << what;
  EXPECT_NEAR(got.w, want.w, 1e-3) << what;
  EXPECT_NEAR(got.h, want.h, 1e-3) << what;
}

TEST(MonitorMiniature, OneMonitorFillsTheLimitingSideAndIsCentredInTheOther) {
  auto tiles = monitor_miniature(std::vector{monitor(0, 0, 1920, 1080, true)}, RectF{0, 0, 200, 100});
  ASSERT_EQ(tiles.size(), 1u);
  // Height limits: 1920x1080 becomes 177.78x100, centred across the width, then inset by 1.5.
  const float w = 1920 * (100.0f / 1080);
  expect_rect(tiles[0].rect, {100 - w / 2 + 1.5f, 1.5f, w - 3, 97}, "tile");
  EXPECT_EQ(tiles[0].number, 1);
  EXPECT_EQ(tiles[0].number_size, 14.0f);  // 0.45 * 97 held at 14
  ASSERT_TRUE(tiles[0].primary_bar);
  // The bar is centred on the tile: 100 - 14 / 2 = 93. A quarter of the tile width would be 43.7,
  // so it is held at 14. It straddles the lower edge at 98.5, with half its height of 2.5 on
  // either side.
  expect_rect(*tiles[0].primary_bar, {93, 98.5f - 1.25f, 14, 2.5f}, "primary bar");

  // Width limits in a tall target.
  tiles = monitor_miniature(std::vector{monitor(0, 0, 1920, 1080)}, RectF{10, 10, 100, 200});
  const float h = 1080 * (100.0f / 1920);
  expect_rect(tiles[0].rect, {11.5f, 110 - h / 2 + 1.5f, 97, h - 3}, "tall target");
  EXPECT_FALSE(tiles[0].primary_bar);
}

TEST(MonitorMiniature, PositionsAreMeasuredFromTheUnionBoxCorner) {
  // A monitor left of the primary one and one above it, at negative coordinates.
  auto tiles = monitor_miniature(
      std::vector{monitor(0, 0, 1920, 1080, true), monitor(-1920, 0, 1920, 1080), monitor(0, -1080, 1920, 1080)},
      RectF{0, 0, 200, 50});
  ASSERT_EQ(tiles.size(), 3u);
  // Union 3840 by 2160: scale 50 / 2160 limits; the span is 88.89 wide, centred.
  const float s = 50.0f / 2160, left = 100 - 3840 * s / 2;
  // The union box starts at (-1920, -1080), so the primary monitor at (0, 0) lies 1920 and 1080
  // units inside it.
  expect_rect(tiles[0].rect, {left + 1920 * s + 1.5f, 1080 * s + 1.5f, 1920 * s - 3, 1080 * s - 3}, "primary");
  expect_rect(tiles[1].rect, {left + 1.5f, 1080 * s + 1.5f, 1920 * s - 3, 1080 * s - 3}, "left");
  expect_rect(tiles[2].rect, {left + 1920 * s + 1.5f, 1.5f, 1920 * s - 3, 1080 * s - 3}, "above");
  // Numbers follow the order of the input list, not the position on the desktop.
  EXPECT_EQ(tiles[1].number, 2);
  EXPECT_EQ(tiles[2].number, 3);
  // Tiles 22 high: numbers at 0.45 of that (9.9); the bar a quarter of the width (10.4).
  EXPECT_NEAR(*tiles[0].number_size, 0.45f * (1080 * s - 3), 1e-3);
  ASSERT_TRUE(tiles[0].primary_bar);
  EXPECT_NEAR(tiles[0].primary_bar->w, (1920 * s - 3) / 4, 1e-3);
  EXPECT_FALSE(tiles[1].primary_bar);
}

TEST(MonitorMiniature, NumbersAndBarsOnlyWhereTheyFit) {
  // Twenty monitors in a row: each 10 wide after scaling, 7 after the inset.
  std::vector<Monitor> row;
  for (int i = 0; i < 20; ++i) row.push_back(monitor(i * 1000, 0, 1000, 1000, i == 0));
  // The first monitor is primary, yet gets no bar, because its tile is too narrow.
  for (const auto& tile : monitor_miniature(row, RectF{0, 0, 200, 100})) {
    EXPECT_FALSE(tile.number_size) << tile.number;
    EXPECT_FALSE(tile.primary_bar) << tile.number;
  }
  // A tile 15 high gets the smallest number size, 9.
  auto low = monitor_miniature(std::vector{monitor(0, 0, 1000, 150)}, RectF{0, 0, 1000, 18});
  EXPECT_NEAR(low[0].rect.h, 15, 1e-3);
  EXPECT_EQ(low[0].number_size, 9.0f);
}

TEST(MonitorMiniature, TinyAndExtremeBoundsStillFit) {
  EXPECT_TRUE(monitor_miniature(std::vector<Monitor>{}, RectF{0, 0, 200, 100}).empty());
  // A union under 2 wide and high counts as 1 by 1.
  auto dot = monitor_miniature(std::vector{monitor(5, 5, 1, 1)}, RectF{0, 0, 200, 100});
  // The scale is 100, so the tile is 100 by 100 and starts at x = 50 before the inset.
  expect_rect(dot[0].rect, {51.5f, 1.5f, 97, 97}, "1 by 1 monitor");
  // Bounds at the ends of the 32-bit range do not overflow the union box.
  constexpr auto max = std::numeric_limits<std::int32_t>::max(), min = std::numeric_limits<std::int32_t>::min();
  // The union reaches from the lowest to the highest value, a width of 4294967295, which does not
  // fit in 32 signed bits.
  auto wide =
      monitor_miniature(std::vector{monitor(min, 0, max, 100), monitor(max - 100, 0, 100, 100)}, RectF{0, 0, 200, 100});
  ASSERT_EQ(wide.size(), 2u);
  EXPECT_GE(wide[0].rect.x, 0);
  EXPECT_LE(wide[1].rect.right(), 200);
}

TEST(MonitorText, TooltipHasOneLinePerMonitor) {
  // Lines are joined by a line feed with none at the end, so an empty list gives an empty text.
  EXPECT_EQ(monitor_tooltip({}), "");
  EXPECT_EQ(monitor_tooltip(std::vector{monitor(0, 0, 1920, 1080, true)}), "Monitor 1: 1920x1080 at (0, 0), primary");
  EXPECT_EQ(monitor_tooltip(std::vector{monitor(-1920, 0, 1920, 1080), monitor(0, -200, 2560, 1440, true)}),
            "Monitor 1: 1920x1080 at (-1920, 0)\nMonitor 2: 2560x1440 at (0, -200), primary");

  MachineScreens reported{true, {monitor(0, 0, 1280, 1024)}};
  MachineScreens none{true, {}};
  EXPECT_EQ(square_tooltip(&reported), "Monitor 1: 1280x1024 at (0, 0)");
  // A reported entry without monitors and no entry at all give the same hint.
  EXPECT_EQ(square_tooltip(&none), "Monitors are shown once this computer has connected.");
  EXPECT_EQ(square_tooltip(nullptr), "Monitors are shown once this computer has connected.");
}

TEST(CanvasStyle, SquareDotAndMonitorColoursFollowWhoseSquareItIs) {
  const Rgba accent{0x63, 0x66, 0xF1}, amber{0xF5, 0x9E, 0x0B}, border{0xE2, 0xE8, 0xF0};
  const Rgba tint{0xEE, 0xF2, 0xFF}, white{0xFF, 0xFF, 0xFF};
  struct Case {
    bool selected, own;
    SquareStyle style;
  } squares[] = {
      {false, false, {white, border, 1}},
      {false, true, {tint, accent, 1}},
      {true, false, {white, amber, 2.5f}},
      {true, true, {tint, amber, 2.5f}},
  };
  // Selection decides border colour and width, ownership decides the fill. An own square has the
  // accent border only while it is not selected.
  for (const auto& c : squares) EXPECT_EQ(square_style(c.selected, c.own), c.style) << c.selected << c.own;

  const Rgba green{0x15, 0x80, 0x3D};
  MachineScreens connected{true, {}}, gone{false, {monitor(0, 0, 10, 10)}};
  // The own computer's dot is green whatever its entry says. For the others a missing entry counts
  // as not connected.
  EXPECT_EQ(dot_colour(true, nullptr), green);
  EXPECT_EQ(dot_colour(true, &gone), green);
  EXPECT_EQ(dot_colour(false, &connected), green);
  EXPECT_EQ(dot_colour(false, &gone).premultiplied(), (Rgba{60, 70, 83, 153}));
  EXPECT_EQ(dot_colour(false, nullptr), dot_colour(false, &gone));
  // Premultiplying scales each channel by alpha / 255 and rounds. The accent red 99 at alpha 128
  // gives 49.7, so 50.
  EXPECT_EQ(CANVAS_LINE_COLOUR.premultiplied(), (Rgba{50, 51, 121, 128}));

  EXPECT_EQ(monitor_colours(true), (MonitorColours{accent, white}));
  EXPECT_EQ(monitor_colours(false), (MonitorColours{{0x0F, 0x17, 0x2A}, {0xE1, 0xE1, 0xE1}}));
  // The primary bar: the number colour at 70 %.
  auto bar = [](Rgba number) { return Rgba{number.r, number.g, number.b, PRIMARY_BAR_ALPHA}.premultiplied(); };
  EXPECT_EQ(bar(white), (Rgba{179, 179, 179, 179}));
  // 225 * 179 / 255 = 157.9, which rounds to 158.
  EXPECT_EQ(bar({0xE1, 0xE1, 0xE1}), (Rgba{158, 158, 158, 179}));
}

TEST(CanvasStyle, StatusEntryLooksUpTheExactName) {
  ScreensState status;
  status.machines["laptop"] = MachineScreens{true, {}};
  // The addresses are compared: the result points into the map and is not a copy, so it must not
  // outlive the entry. Case and trailing spaces count in the name.
  EXPECT_EQ(status_entry(status, "laptop"), &status.machines["laptop"]);
  EXPECT_EQ(status_entry(status, "Laptop"), nullptr);
  EXPECT_EQ(status_entry(status, "laptop "), nullptr);
}

}  // namespace
}  // namespace corvane::settings
