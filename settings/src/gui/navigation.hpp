// The navigation panel on the left: the brand header (logo, name, tagline), one entry
// per page, and at the bottom the caption (version, role, service state) with the
// "Update available" button when the last check found newer releases.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "state/page.hpp"
#include "state/settings_app.hpp"

namespace corvane::settings {

struct NavEntry {
  Page page;
  std::string icon;
  const char* label;
};

// The entries of the page table in order, without the server's pages for a client.
std::vector<NavEntry> navigation_entries(bool is_server);

// "Version 1.0.2602  ·  Server  ·  Service running": the version, the role and, once
// the service state is known, "Service running" (the state contains "Running") or
// "Service stopped".
std::string navigation_caption(bool is_server, std::string_view service_state);

// The caption laid out in `width` points as `measure` measures it: on one line when it
// fits; otherwise broken only between its parts, each line as many whole parts as fit
// (the separator at a break goes), so that "Service stopped" never breaks inside.
std::vector<std::string> caption_lines(std::string_view caption, float width,
                                       const std::function<float(std::string_view)>& measure);

// Whether the last update check found newer releases.
bool update_available(const SettingsApp& app);

// Draws the panel's content; may change `page` and `settings_tab`.
void draw_navigation(SettingsApp& app);

}  // namespace corvane::settings
