// How large the window is drawn: the pixels per point that the window system reports
// for the monitor (on X11 from the Xft.dpi resource, on Windows the monitor's DPI
// setting), raised to the whole-number factor that a GTK desktop asks of every
// program through GDK_SCALE where one is set.
//
// The two describe one wish on a dense screen and are often set together (Xft.dpi 192
// with GDK_SCALE=2), so the larger one counts; multiplying them would draw such a
// desktop's window four times as large.
//
//   const auto factor = desktop_scale_factor();          // once, at start
//   float scale = window_scale(reported_scale, factor);  // for every monitor change
//
// The system halves: posix_display_scale.cpp (GDK_SCALE) and win32_display_scale.cpp
// (none: Windows reports its own scale).
#pragma once

#include <optional>
#include <string_view>

namespace corvane::settings {

// The largest factor a desktop may ask for; beyond it the window would not fit a screen.
inline constexpr int MAX_DESKTOP_SCALE = 8;

// A GDK_SCALE value as a factor: a whole number from 1 to MAX_DESKTOP_SCALE, white
// space around it allowed; nothing for anything else (empty, "0", "1.5", "two").
std::optional<int> parse_desktop_scale(std::string_view text);

// The desktop's factor for this process: GDK_SCALE read by parse_desktop_scale on
// Linux; nothing on Windows.
std::optional<int> desktop_scale_factor();

// Pixels per point: `reported` (the window system's), or the desktop's factor when it
// asks for more.
float window_scale(float reported, std::optional<int> desktop_factor);

}  // namespace corvane::settings
