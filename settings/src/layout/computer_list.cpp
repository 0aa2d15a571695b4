#include "layout/computer_list.hpp"

#include "corvane/proto/utf8.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "document/layout_grid.hpp"
#include "layout/monitor_text.hpp"

namespace corvane::settings {

namespace {

bool on_grid(const std::vector<ScreenPos>& grid, std::string_view name) {
  return std::ranges::any_of(grid, [&](const ScreenPos& c) { return c.name == name; });
}

constexpr Rgba MONITOR_CARD_NUMBER{0xFF, 0xFF, 0xFF};

}  // namespace

std::optional<std::string> computer_to_add(const SettingsApp& app) {
  const std::string_view name = utf8::trim_white_space(app.new_computer_name);
  if (name.empty() || on_grid(app.form_server.screens, name)) return std::nullopt;
  return std::string(name);
}

bool add_computer(SettingsApp& app) {
  auto name = computer_to_add(app);
  if (!name) return false;
  auto& server = app.form_server;
  auto cell = free_layout_slot(server.screens);
  if (!cell) return false;
  server.screens.push_back(ScreenPos{*name, cell->first, cell->second});
  if (std::ranges::find(server.trusted_clients, *name, &TrustedPeer::name) == server.trusted_clients.end())
    server.trusted_clients.push_back(TrustedPeer{*name, ""});
  app.new_computer_name.clear();
  return true;
}

std::optional<std::string> removable_computer(const SettingsApp& app) {
  if (!app.selected_computer || *app.selected_computer == app.form_name) return std::nullopt;
  return app.selected_computer;
}

std::string remove_button_label(std::string_view name) { return fmt::format("Remove '{}'", name); }

void remove_selected_computer(SettingsApp& app) {
  auto name = removable_computer(app);
  if (!name) return;
  std::erase_if(app.form_server.screens, [&](const ScreenPos& c) { return c.name == *name; });
  app.selected_computer.reset();
}

MonitorCard monitor_card(std::string_view selected, std::string_view own_name, const MachineScreens* status) {
  MonitorCard card;
  card.heading = fmt::format("{}'s monitors", selected);
  if (!status || status->monitors.empty()) {
    card.note = "This computer has not connected yet. Its monitors appear here once it does.";
    return card;
  }
  card.monitors = status->monitors;
  card.colours = {monitor_colours(selected == own_name).fill, MONITOR_CARD_NUMBER};
  card.lines = monitor_lines(card.monitors);
  card.note = status->connected
                  ? "Positions are as that computer's display settings arrange them. The cursor moves to the next "
                    "computer only from an outer edge of the monitors."
                  : "Not connected now. This is the arrangement it last reported.";
  return card;
}

}  // namespace corvane::settings
