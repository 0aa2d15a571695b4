// The two descriptions of one arrangement of computers: the grid cells (ScreenPos,
// x to the right, y downwards) that the layout editor shows, and the links that the
// main program follows. The grid is the source of truth. Pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corvane/core/config.hpp"

namespace corvane::settings {

// One link per pair of adjacent cells with different names, from the left or upper
// one (edge Right or Bottom), sorted stably by `from` then `to` (byte order).
std::vector<Link> links_from_grid(const std::vector<ScreenPos>& grid);

// A grid for links without cells: the server at (0, 0), then a breadth-first walk
// over the neighbour table the main program builds from the same links (left, right,
// top, bottom; a taken cell is not used), then every computer not reached in one row
// below all others, in name order, from the leftmost column.
std::vector<ScreenPos> grid_from_links(const std::string& server, const std::vector<Link>& links);

// The first free cell of the 7 x 5 area around (0, 0), nearest the middle row first,
// then nearest the middle column, right before left, upper before lower; none when
// all 35 are taken.
std::optional<std::pair<std::int32_t, std::int32_t>> free_layout_slot(const std::vector<ScreenPos>& grid);

}  // namespace corvane::settings
