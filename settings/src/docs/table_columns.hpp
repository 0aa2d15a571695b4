// How wide the columns of a documentation table are, from what their cells hold: a
// column of long paths gets the room to show them whole, a column of short words
// gives its room away, and all columns together fill the width they are given.
#pragma once

#include <vector>

namespace corvane::settings {

struct ColumnNeed {
  float widest_word = 0;  // the least width that breaks no word of any cell
  float one_line = 0;     // the width that breaks no line of any cell
};

// The widths of the columns within `available` (the gaps between them left out),
// each at least `least`:
//   - everything fits on one line: each column that wide, the rest shared equally;
//   - every word fits: each column its widest word, the rest shared in proportion to
//     what each still needs for one line;
//   - otherwise: in proportion to the widest words (some are then broken).
std::vector<float> table_column_widths(const std::vector<ColumnNeed>& needs, float available, float least);

}  // namespace corvane::settings
