// The widths of a documentation table's columns from what their cells hold.
#include "docs/table_columns.hpp"

#include <gtest/gtest.h>

namespace corvane::settings {
namespace {

TEST(DocsTable, ColumnsGetWhatTheirCellsNeedAndFillTheWidth) {
  struct Case {
    const char* what;
    // Each pair holds the widths of the longest word and the longest line. With 500 available and
    // words taking 400, the spare 100 goes to the first column, the only one whose lines are
    // longer.
    std::vector<ColumnNeed> needs;
    float available, least;
    // The widths may sum to more than is available: two columns of at least 80 share 160, not 100.
    std::vector<float> widths;
  } cases[] = {
      {"all on one line: the rest shared equally", {{50, 100}, {80, 200}}, 400, 20, {150, 250}},
      {"every word fits: the rest where lines are longest",
       {{100, 300}, {200, 200}, {100, 100}},
       500,
       20,
       {200, 200, 100}},
      {"not even the words: in proportion to them", {{100, 300}, {300, 300}}, 200, 20, {50, 150}},
      {"at least the least width", {{10, 10}, {10, 10}}, 100, 20, {50, 50}},
      {"narrower than the least widths together", {{10, 10}, {300, 300}}, 100, 80, {80, 160.0f * 300 / 380}},
      {"no columns", {}, 100, 20, {}},
  };
  for (const auto& c : cases) {
    const auto widths = table_column_widths(c.needs, c.available, c.least);
    // The loop below indexes both lists, so their sizes must agree first.
    ASSERT_EQ(widths.size(), c.widths.size()) << c.what;
    for (std::size_t i = 0; i < widths.size(); ++i) EXPECT_NEAR(widths[i], c.widths[i], 0.01) << c.what << " " << i;
  }
}

}  // namespace
}  // namespace corvane::settings
