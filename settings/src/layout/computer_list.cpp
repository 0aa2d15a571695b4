/*
 * Adds and removes computers in the form and builds the card that describes the selected one's
 * monitors. Adding runs from the typed text through computer_to_add to a free cell, first from
 * free_layout_slot and then from free_cell_beyond. add_computer_refusal repeats those same checks
 * without changing anything, so its message and add_computer's outcome have to be kept in step.
 */
#include "layout/computer_list.hpp"

#include "corvane/proto/utf8.hpp"

#include <algorithm>
#include <cstdlib>
#include <tuple>

#include <fmt/format.h>

#include "document/layout_grid.hpp"
#include "layout/canvas_geometry.hpp"
#include "layout/monitor_text.hpp"

namespace corvane::settings {

namespace {

bool on_grid(const std::vector<ScreenPos>& grid, std::string_view name) {
  return std::ranges::any_of(grid, [&](const ScreenPos& c) { return c.name == name; });
}

constexpr Rgba MONITOR_CARD_NUMBER{0xFF, 0xFF, 0xFF};

}  // namespace

std::optional<std::pair<std::int32_t, std::int32_t>> free_cell_beyond(const std::vector<ScreenPos>& grid) {
  // Ring after ring around the area free_layout_slot searches, each in its order:
  // nearer rows first, then nearer columns, the right before the left.
  for (std::int32_t ring = 1; ring <= CANVAS_REACH_COLUMNS - CANVAS_MAX_COLUMN; ++ring) {
    // Ring 1 spans columns -4..4 and rows -3..3. Rows reach their limit of 8 at ring 6, while
    // columns go on to 12 at ring 9.
    const std::int32_t max_x = CANVAS_MAX_COLUMN + ring, max_y = std::min(CANVAS_MAX_ROW + ring, CANVAS_REACH_ROWS);
    std::vector<std::pair<std::int32_t, std::int32_t>> cells;
    for (std::int32_t y = -max_y; y <= max_y; ++y) {
      for (std::int32_t x = -max_x; x <= max_x; ++x) {
        // Once the rows are capped, rows -8 and 8 come round again with each wider ring. Their
        // earlier cells were already found taken, so just the new end cells can still match.
        if (std::abs(x) < max_x && std::abs(y) < max_y) continue;  // an inner ring
        cells.emplace_back(x, y);
      }
    }
    // false sorts before true, which puts the right side first: ring 1 starts (4, 0), (-4, 0), (4,
    // -1), (4, 1). The last two have equal keys, and the stable sort keeps them in the order they
    // were generated, upper row first.
    std::ranges::stable_sort(cells, [](const auto& a, const auto& b) {
      const auto key = [](const auto& c) { return std::tuple(std::abs(c.second), std::abs(c.first), c.first < 0); };
      return key(a) < key(b);
    });
    for (const auto& [x, y] : cells) {
      if (std::ranges::none_of(grid, [&](const ScreenPos& c) { return c.x == x && c.y == y; })) return std::pair{x, y};
    }
  }
  return std::nullopt;
}

std::optional<std::string> add_computer_refusal(std::string_view typed, const std::vector<ScreenPos>& grid) {
  // An empty or already placed name is not a refusal, so no message is shown for it.
  if (!computer_to_add(typed, grid)) return std::nullopt;
  if (free_layout_slot(grid) || free_cell_beyond(grid)) return std::nullopt;
  return "The layout has no free cell left. Remove a computer to add another.";
}

std::optional<std::string> computer_to_add(std::string_view typed, const std::vector<ScreenPos>& grid) {
  const std::string_view name = utf8::trim_white_space(typed);
  if (name.empty() || on_grid(grid, name)) return std::nullopt;
  return std::string(name);
}

bool add_computer(std::string& typed, ServerConfig& server) {
  auto name = computer_to_add(typed, server.screens);
  if (!name) return false;
  // On a full grid the canvas grows: the next free cell around it.
  auto cell = free_layout_slot(server.screens);
  if (!cell) cell = free_cell_beyond(server.screens);
  // Whatever can make the add fail is checked before the first change, so a false result leaves
  // both the field and the form as they were.
  if (!cell) return false;
  server.screens.push_back(ScreenPos{*name, cell->first, cell->second});
  // Removing a computer leaves its row here, so adding it again must find that row and not append
  // a second one.
  if (std::ranges::find(server.trusted_clients, *name, &TrustedPeer::name) == server.trusted_clients.end())
    server.trusted_clients.push_back(TrustedPeer{*name, ""});
  typed.clear();
  return true;
}

std::optional<std::string> removable_computer(const std::optional<std::string>& selected, std::string_view own_name) {
  if (!selected || *selected == own_name) return std::nullopt;
  return selected;
}

std::string remove_button_label(std::string_view name) { return fmt::format("Remove '{}'", name); }

void remove_selected_computer(std::optional<std::string>& selected, std::string_view own_name,
                              std::vector<ScreenPos>& grid) {
  auto name = removable_computer(selected, own_name);
  if (!name) return;
  std::erase_if(grid, [&](const ScreenPos& c) { return c.name == *name; });
  // Otherwise the selection would go on naming a computer that has left the grid.
  selected.reset();
}

MonitorCard monitor_card(std::string_view selected, std::string_view own_name, const MachineScreens* status) {
  MonitorCard card;
  card.heading = fmt::format("{}'s monitors", selected);
  if (!status || status->monitors.empty()) {
    card.note = "This computer has not connected yet. Its monitors appear here once it does.";
    return card;
  }
  card.monitors = status->monitors;
  // Just the fill is taken from monitor_colours; numbers on the card are white for other computers
  // too, unlike on their squares.
  card.colours = {monitor_colours(selected == own_name).fill, MONITOR_CARD_NUMBER};
  card.lines = monitor_lines(card.monitors);
  card.note = status->connected
                  ? "Positions are as that computer's display settings arrange them. The cursor moves to the next "
                    "computer only from an outer edge of the monitors."
                  : "Not connected now. This is the arrangement it last reported.";
  return card;
}

}  // namespace corvane::settings
