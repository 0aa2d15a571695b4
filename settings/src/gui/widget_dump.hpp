// The window's widgets as a text file, for tests that drive the real window from
// outside (xdotool): when CORVANE_SETTINGS_WIDGETS names a file, the program rewrites
// it after every frame with one line per widget:
//
//   item|text TAB label TAB x0 TAB y0 TAB x1 TAB y1 TAB flags     (flags: d disabled, c checked)
//
// Coordinates are in points from the window's top-left corner; only visible widgets
// with a label are listed. While the frame waits for glyphs to be baked (it drew the
// replacement glyph for them; fonts.hpp), a last line names the text GLYPHS_PENDING.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/widget_registry.hpp"

namespace corvane::settings {

inline constexpr const char* WIDGET_DUMP_VARIABLE = "CORVANE_SETTINGS_WIDGETS";
inline constexpr const char* GLYPHS_PENDING = "##glyphs pending";

std::string format_widget_dump(const std::vector<WidgetInfo>& items);
std::vector<WidgetInfo> parse_widget_dump(std::string_view text);

// Makes `registry` rewrite `path` (atomically) after every frame.
void dump_widgets_to(WidgetRegistry& registry, const std::filesystem::path& path);

}  // namespace corvane::settings
