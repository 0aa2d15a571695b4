#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "layout/canvas_drag.hpp"
#include "layout/canvas_geometry.hpp"
#include "layout/canvas_lines.hpp"

namespace corvane::settings {

void PrintTo(const RectF& r, std::ostream* os) {
  *os << "{" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << "}";
}
void PrintTo(const GridCell& c, std::ostream* os) { *os << "(" << c.x << ", " << c.y << ")"; }
void PrintTo(const ShownRange& r, std::ostream* os) {
  *os << "x " << r.first_column << ".." << r.last_column << ", y " << r.first_row << ".." << r.last_row;
}

namespace {

std::vector<ScreenPos> grid(std::initializer_list<ScreenPos> cells) { return cells; }

TEST(LayoutCanvas, ShowsOneFreeCellAroundTheComputersAndGrowsToHoldTheOnesFurtherOut) {
  constexpr auto big = std::numeric_limits<std::int32_t>::max(), small = std::numeric_limits<std::int32_t>::min();
  struct Case {
    std::vector<ScreenPos> grid;
    ShownRange shown;
  } cases[] = {
      {{}, {-1, 1, -1, 1}},
      {{{"desk", 0, 0}}, {-1, 1, -1, 1}},
      {{{"desk", 0, 0}, {"laptop", 1, 0}}, {-1, 2, -1, 1}},
      {{{"desk", 0, 0}, {"laptop", 2, 0}}, {-1, 3, -1, 1}},
      {{{"desk", 0, 0}, {"laptop", 3, 0}}, {-1, 3, -1, 1}},
      {{{"laptop", -2, -1}}, {-3, 1, -2, 1}},  // the origin stays shown
      {{{"laptop", 1, 1}}, {-1, 2, -1, 2}},
      // Beyond -3..3 by -2..2: just as far as the computer, no free cell past it.
      {{{"desk", 0, 0}, {"six", 6, 0}}, {-1, 6, -1, 1}},
      {{{"desk", 0, 0}, {"chain", -12, 8}}, {-12, 1, -1, 8}},
      {{{"left", -4, 0}, {"right", 4, 0}}, {-4, 4, -1, 1}},
      // Further than the canvas grows: such a computer is far, shown beside it.
      {{{"far", -40, 40}, {"near", 2, -2}}, {-1, 3, -2, 1}},
      {{{"far", 13, 0}}, {-1, 1, -1, 1}},
      {{{"huge", big, big}, {"tiny", small, small}}, {-1, 1, -1, 1}},
  };
  for (const auto& c : cases) EXPECT_EQ(shown_range(c.grid), c.shown) << c.grid.size() << " cells";
  EXPECT_FALSE(is_far({"x", 12, -8}));
  EXPECT_TRUE(is_far({"x", 13, 0}));
  EXPECT_TRUE(is_far({"x", 0, -9}));
}

TEST(LayoutCanvas, CellWidthSharesTheAvailableWidthWithin96To230) {
  struct Case {
    float available;
    int columns;
    CellSize size;
  } cases[] = {
      {700, 3, {230, 152}},         // 233.3 clamped to 230; 151.8 rounds up
      {250, 3, {96, 63}},           // 83.3 raised to 96; 63.36 rounds down
      {500, 3, {500.0f / 3, 110}},  // not clamped
      {480, 5, {96, 63}},
      {1610, 7, {230, 152}},
      {875, 7, {125, 83}},  // 82.5: halves round away from zero
      {0, 3, {96, 63}},
  };
  for (const auto& c : cases) {
    auto size = cell_size(c.available, c.columns);
    EXPECT_FLOAT_EQ(size.w, c.size.w) << c.available << " / " << c.columns;
    EXPECT_EQ(size.h, c.size.h) << c.available << " / " << c.columns;
  }
}

TEST(LayoutCanvas, PlacesCellsSquaresAndTheirPartsFromTheCanvasCorner) {
  const auto cells = grid({{"desk", 0, 0}});
  auto g = canvas_geometry(cells, 700, {10, 20});
  EXPECT_EQ(g.canvas, (RectF{10, 20, 690, 456}));  // 3 by 3 cells of 230 by 152
  EXPECT_EQ(g.cell_rect({-1, -1}), (RectF{10, 20, 230, 152}));
  EXPECT_EQ(g.cell_rect({0, 0}), (RectF{240, 172, 230, 152}));
  const RectF square = g.square_rect({0, 0});
  EXPECT_EQ(square, (RectF{244, 176, 222, 144}));
  EXPECT_EQ(name_position(square), (PointF{252, 182}));
  EXPECT_EQ(dot_center(square), (PointF{456, 189}));
  EXPECT_EQ(monitor_area(square), (RectF{252, 200, 206, 112}));
  // A cell outside the shown range sits outside the canvas by the same rule.
  EXPECT_EQ(g.cell_rect({5, 0}), (RectF{10 + 6 * 230, 172, 230, 152}));

  // Narrow: the canvas is then wider than the available width.
  auto narrow = canvas_geometry(cells, 250, {0, 0});
  EXPECT_EQ(narrow.canvas, (RectF{0, 0, 288, 189}));
}

TEST(LayoutCanvas, PointerCellOnlyOverTheShownCells) {
  const auto cells = grid({{"desk", 0, 0}, {"laptop", 1, 0}});  // columns -1..2, rows -1..1
  auto g = canvas_geometry(cells, 920, {100, 50});              // 230 by 152
  struct Case {
    std::optional<PointF> pointer;
    std::optional<GridCell> cell;
  } cases[] = {
      {std::nullopt, std::nullopt},
      {PointF{100, 50}, GridCell{-1, -1}},
      {PointF{329.9f, 201.9f}, GridCell{-1, -1}},
      {PointF{330, 202}, GridCell{0, 0}},
      {PointF{1019, 505}, GridCell{2, 1}},
      {PointF{1020, 300}, std::nullopt},  // right of the canvas
      {PointF{99, 300}, std::nullopt},    // left of it
      {PointF{500, 49}, std::nullopt},    // above it
      {PointF{500, 506}, std::nullopt},   // below it
      {PointF{1e30f, -1e30f}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(g.pointer_cell(c.pointer), c.cell)
        << (c.pointer ? std::to_string(c.pointer->x) + ", " + std::to_string(c.pointer->y) : "no pointer");
  }
  // A canvas scrolled sideways: only the part in view takes a drop.
  g.view = RectF{100, 50, 400, 456};
  EXPECT_EQ(g.pointer_cell(PointF{330, 202}), (GridCell{0, 0}));
  EXPECT_EQ(g.pointer_cell(PointF{700, 202}), std::nullopt);
}

TEST(LayoutCanvas, LinesJoinSquaresSideBySideOrAboveEachOther) {
  auto g = canvas_geometry(grid({}), 690, {0, 0});  // cells 230 by 152, first cell (-1, -1)
  auto centre = [&](std::int32_t x, std::int32_t y) { return g.square_rect({x, y}).center(); };
  struct Case {
    std::vector<ScreenPos> grid;
    std::vector<CanvasLine> lines;
  } cases[] = {
      {{}, {}},
      {{{"desk", 0, 0}}, {}},
      {{{"desk", 0, 0}, {"laptop", 1, 0}, {"tablet", 0, 1}, {"far", 2, 1}},
       {{centre(0, 0), centre(1, 0)}, {centre(0, 0), centre(0, 1)}}},
      {{{"b", 1, 0}, {"a", 0, 0}}, {{centre(0, 0), centre(1, 0)}}},  // from the left one, whatever the order
      {{{"same", 0, 0}, {"same", 1, 0}}, {{centre(0, 0), centre(1, 0)}}},
      {{{"a", 0, 0}, {"b", 1, 1}}, {}},  // diagonal
      {{{"a", 0, 0}, {"b", 0, 2}}, {}},  // a cell apart
      {{{"a", -1, -1}, {"b", -1, 0}, {"c", 0, 0}}, {{centre(-1, -1), centre(-1, 0)}, {centre(-1, 0), centre(0, 0)}}},
  };
  for (const auto& c : cases) EXPECT_EQ(adjacency_lines(c.grid, g), c.lines) << c.grid.size() << " cells";
}

TEST(LayoutCanvas, DropOnlyIntoACellNoOtherComputerHolds) {
  const auto start = grid({{"desk", 0, 0}, {"laptop", 1, 0}, {"tablet", -1, 0}});
  struct Case {
    const char* what;
    Drop drop;
    bool changed;
    std::vector<ScreenPos> after;
  } cases[] = {
      {"empty cell",
       {"laptop", {0, 1}, std::nullopt},
       true,
       grid({{"desk", 0, 0}, {"laptop", 0, 1}, {"tablet", -1, 0}})},
      {"this computer moves too",
       {"desk", {0, -1}, std::nullopt},
       true,
       grid({{"desk", 0, -1}, {"laptop", 1, 0}, {"tablet", -1, 0}})},
      {"taken cell", {"laptop", {0, 0}, std::nullopt}, false, start},
      {"its own cell", {"laptop", {1, 0}, std::nullopt}, false, start},
      {"a computer not on the grid", {"phone", {2, 2}, std::nullopt}, false, start},
  };
  for (const auto& c : cases) {
    auto cells = start;
    EXPECT_EQ(apply_drop(cells, c.drop), c.changed) << c.what;
    EXPECT_EQ(cells, c.after) << c.what;
  }

  // A computer on several cells (a hand-edited file): its own other cell does not block,
  // and the first of its cells moves.
  auto twice = grid({{"pc", 0, 0}, {"pc", 1, 0}});
  EXPECT_TRUE(apply_drop(twice, {"pc", {1, 0}, std::nullopt}));
  EXPECT_EQ(twice, grid({{"pc", 1, 0}, {"pc", 1, 0}}));

  // Two squares with one name: the one dragged moves, not the other.
  auto same = grid({{"pc", 0, 0}, {"pc", 1, 0}});
  EXPECT_TRUE(apply_drop(same, {"pc", {1, 1}, 1}));
  EXPECT_EQ(same, grid({{"pc", 0, 0}, {"pc", 1, 1}}));
  // A drop whose cell no longer holds that name moves the first of the name.
  auto changed = grid({{"pc", 0, 0}, {"tv", 1, 0}});
  EXPECT_TRUE(apply_drop(changed, {"pc", {0, 1}, 1}));
  EXPECT_EQ(changed, grid({{"pc", 0, 1}, {"tv", 1, 0}}));
}

TEST(LayoutCanvas, DraggingSelectsFollowsThePointerAndDropsOverAShownCell) {
  const auto cells = grid({{"desk", 0, 0}, {"laptop", 1, 0}});
  auto g = canvas_geometry(cells, 920, {0, 0});  // columns -1..2, rows -1..1, cells 230 by 152
  const RectF laptop_square = g.square_rect({1, 0});
  std::optional<std::string> selected, dragged;
  std::optional<std::size_t> dragged_cell;

  auto frame = [&](const std::string& name, SquareEvents events, std::optional<PointF> pointer) {
    CanvasSelection selection{selected, dragged, dragged_cell, std::nullopt};
    const std::size_t index = name == "desk" ? 0 : 1;
    auto placement = handle_square(index, name, g.square_rect(name == "desk" ? GridCell{0, 0} : GridCell{1, 0}), events,
                                   pointer, g, selection);
    return std::pair{placement, selection.drop};
  };

  // A click selects without dragging.
  auto [clicked, no_drop] = frame("desk", {.clicked = true}, PointF{300, 200});
  EXPECT_EQ(selected, "desk");
  EXPECT_FALSE(dragged);
  EXPECT_FALSE(clicked.floating);
  EXPECT_FALSE(no_drop);

  // A drag start selects and drags; the square follows the pointer, the others stay.
  auto [lifted, _] = frame("laptop", {.drag_started = true}, PointF{600, 250});
  EXPECT_EQ(selected, "laptop");
  EXPECT_EQ(dragged, "laptop");
  EXPECT_EQ(dragged_cell, 1u);
  EXPECT_TRUE(lifted.floating);
  EXPECT_EQ(lifted.rect, (RectF{600 - 111, 250 - 72, 222, 144}));
  EXPECT_FALSE(frame("desk", {}, PointF{600, 250}).first.floating);
  // Pointer outside the window: drawn in its cell.
  auto [unknown, __] = frame("laptop", {}, std::nullopt);
  EXPECT_FALSE(unknown.floating);
  EXPECT_EQ(unknown.rect, laptop_square);

  // Released over the empty cell (1, 1), x 460..690 and y 304..456.
  auto [released, drop] = frame("laptop", {.drag_stopped = true}, PointF{600, 400});
  EXPECT_FALSE(dragged);
  EXPECT_EQ(selected, "laptop");
  EXPECT_EQ(drop, (Drop{"laptop", {1, 1}, 1}));
  EXPECT_FALSE(dragged_cell);

  // Released outside the canvas: no drop, the drag still ends.
  frame("laptop", {.drag_started = true}, PointF{600, 250});
  auto [outside, none] = frame("laptop", {.drag_stopped = true}, PointF{2000, 250});
  EXPECT_FALSE(dragged);
  EXPECT_FALSE(none);
  // Released with the pointer unknown: no drop either.
  frame("laptop", {.drag_started = true}, PointF{600, 250});
  EXPECT_FALSE(frame("laptop", {.drag_stopped = true}, std::nullopt).second);
  EXPECT_FALSE(dragged);
}

}  // namespace
}  // namespace corvane::settings
