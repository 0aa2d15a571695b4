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

// A grid for links without cells whose own links (links_from_grid) are only links of
// the file, so that saving it adds no link the user did not make: the server at
// (0, 0), then a breadth-first walk over the neighbour table the main program builds
// from the same links (left, right, top, bottom). A computer is placed only in a free
// cell whose occupied neighbours it is all linked with along that side. Every computer
// the walk does not place, in name order, goes to isolated_layout_slot and starts a
// walk of its own; where none fits it stays unlinked until the user moves it.
std::vector<ScreenPos> grid_from_links(const std::string& server, const std::vector<Link>& links);

// The computers of the grid that the cursor cannot reach from `own`: those that no
// chain of links_from_grid joins to it (one that touches no other computer, or a group
// that touches only each other), in grid order, each once. None when `own` is not on
// the grid.
std::vector<std::string> unreachable_computers(const std::vector<ScreenPos>& grid, const std::string& own);

// The first free cell of the 7 x 5 area around (0, 0), nearest the middle row first,
// then nearest the middle column, right before left, upper before lower; none when
// all 35 are taken.
std::optional<std::pair<std::int32_t, std::int32_t>> free_layout_slot(const std::vector<ScreenPos>& grid);

// A free cell with no occupied cell beside, above or below it, so that a computer put
// there gains no link: the first such cell of free_layout_slot's search order, else the
// first such cell of the rows 4, 6, 8 ... below the area (then -4, -6 ... above it),
// columns -3 to 3.
std::pair<std::int32_t, std::int32_t> isolated_layout_slot(const std::vector<ScreenPos>& grid);

}  // namespace corvane::settings
