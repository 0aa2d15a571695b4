// The theme colours the window tests look for, where they look for them and the names of
// the screenshots they save.
#pragma once

#include <string>

#include "settings_window.hpp"

namespace corvane::settings::testing {

inline const Rgb ACCENT = rgb(0x6366F1);    // this computer's monitors, primary buttons
inline const Rgb DARK = rgb(0x0F172A);      // other computers' monitors, the navigation
inline const Rgb SELECTED = rgb(0xF59E0B);  // the selected square's border

// "page-WIDTHxHEIGHT.png"
inline std::string shot_name(const std::string& page, const WindowGeometry& g) {
  return page + "-" + std::to_string(g.width) + "x" + std::to_string(g.height) + ".png";
}

// Whether the window shows `colour` inside the widget's rectangle grown by `margin`.
inline bool shows(const Screenshot& s, Rgb colour, const WidgetInfo& w, int margin = 0) {
  return s.contains(colour, static_cast<int>(w.x0) - margin, static_cast<int>(w.y0) - margin,
                    static_cast<int>(w.x1) + margin, static_cast<int>(w.y1) + margin);
}

}  // namespace corvane::settings::testing
