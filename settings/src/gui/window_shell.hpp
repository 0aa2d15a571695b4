// The native window and its drawing loop: GLFW with an OpenGL 3.0 context and Dear
// ImGui. ImGui works in points: the shell bakes the fonts and sizes the window at
// the monitor's content scale (raised to the desktop's factor, display_scale.hpp) and
// rebuilds the atlas when that scale changes.
//
// A frame is drawn when the application asked for it (its returned delay has passed)
// or on input, and two more after each input so layouts that depend on the previous
// frame settle; between frames the thread sleeps in glfwWaitEventsTimeout. Glyphs
// that a frame's texts asked for are baked in the background (atlas_keeper.hpp); the
// frame after they are ready draws with them.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "corvane/core/png.hpp"
#include "gui/fonts.hpp"

namespace corvane::settings {

struct WindowOptions {
  std::string title;
  std::string app_name;               // the X11 class and instance name
  int width = 0, height = 0;          // inner size in points
  int min_width = 0, min_height = 0;  // smallest inner size in points
  std::optional<RgbaImage> icon;
  // The desktop's whole-number scale (GDK_SCALE), when it asks for one.
  std::optional<int> desktop_scale;
  // Glyphs beyond the built-in ranges for the first atlas (texts known before the
  // window exists); later ones are baked as frames ask for them.
  ExtraGlyphs initial_glyphs;
};

// What the shell offers the application once the window exists.
struct WindowContext {
  // An RGBA texture (linear filtering) for ImGui::Image, or nothing.
  std::function<std::optional<std::uint32_t>(const RgbaImage&)> make_texture;
  // Closes the window once the current frame is drawn, which ends run_window.
  std::function<void()> close;
};

// One frame's drawing (between NewFrame and Render); returns the delay until the
// next frame is due without input.
using FrameFunction = std::function<std::chrono::milliseconds()>;

// Opens the window, calls `create` once with the drawing context ready, then draws
// frames until the window is closed. Error: why no window or context could be made.
std::expected<void, std::string> run_window(const WindowOptions& options,
                                            const std::function<FrameFunction(const WindowContext&)>& create);

}  // namespace corvane::settings
