// The real corvane-settings program on a private Xvfb display, driven from outside:
// real mouse and keyboard input through xdotool, screenshots of the display read
// with XGetImage, the widget positions from the file the program writes when
// CORVANE_SETTINGS_WIDGETS is set.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "corvane/core/config.hpp"
#include "corvane/testing/xvfb.hpp"
#include "gui/widget_registry.hpp"
#include "harness/support.hpp"

namespace corvane::settings::testing {

using namespace std::chrono_literals;

// An sRGB pixel.
struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};
Rgb rgb(std::uint32_t hex);
std::string to_string(Rgb c);

// A picture of the display (or part of it), 8-bit RGB.
struct Screenshot {
  int width = 0, height = 0;
  std::vector<Rgb> pixels;
  Rgb at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  // Whether any pixel of the rectangle has exactly this colour.
  bool contains(Rgb c, int x0, int y0, int x1, int y1) const;
  Screenshot crop(int x, int y, int w, int h) const;
  // Writes it as a PNG (creating the folder).
  void save(const std::filesystem::path& path) const;
};
Screenshot take_screenshot(const std::string& display);

// A PATH whose `corvane` (written into `dir`) answers `service status` with `state`
// and writes the arguments of every call as a line of `dir`/calls.
std::string fake_corvane_path(const std::filesystem::path& dir, const std::string& state);

// The folder the test run saves its screenshots in.
std::filesystem::path screenshot_dir();

// A PATH for the window whose `corvane` (written into `dir`) answers `service status`
// with `state` and fails every other command; the system's folders follow it.
std::string fake_corvane_path(const std::filesystem::path& dir, const std::string& state);

// The configuration file once it parses and satisfies `pred` (at most 20 s).
std::optional<Config> wait_config(const std::filesystem::path& file, const std::function<bool(const Config&)>& pred);

struct WindowGeometry {
  int x = 0, y = 0, width = 0, height = 0;
};

// What the window tells the window manager.
struct WindowHints {
  int min_width = 0, min_height = 0;    // WM_NORMAL_HINTS (0 when not given)
  std::string title;                    // WM_NAME
  std::string class_name;               // WM_CLASS
  int icon_width = 0, icon_height = 0;  // the first image of _NET_WM_ICON
};

// A folder `dir` with a corvane that answers `service status` with `state`, as a PATH
// value (the folder first, then the system's).
std::string fake_corvane_path(const std::filesystem::path& dir, const std::string& state);

class SettingsWindow {
 public:
  // Starts a copy of corvane-settings (with no corvane beside it, so the one on
  // `path` answers) on `display`, with its home, configuration, data and temporary
  // folders in `home`, and `args` after the program name. With `test_authorities`
  // the tests' build runs instead, trusting that PEM file for its update requests.
  // Waits (at most 30 s) for its window and its first frame. `env`: variables set (or
  // unset) on top of the tests' own (GDK_SCALE is unset unless given).
  using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;
  SettingsWindow(const corvane::testing::Xvfb& display, const std::filesystem::path& home, const std::string& path,
                 std::vector<std::string> args = {},
                 std::optional<std::filesystem::path> test_authorities = std::nullopt, const Environment& env = {});
  ~SettingsWindow();

  WindowGeometry geometry() const;
  WindowHints hints() const;
  unsigned long window() const { return window_; }

  // The widgets of the last frame the program drew.
  std::vector<WidgetInfo> widgets() const;
  // Waits (bounded) for a widget with this label (visible or whole ImGui label).
  WidgetInfo wait_widget(const std::string& label, WidgetInfo::Kind kind = WidgetInfo::Kind::Item,
                         std::chrono::milliseconds timeout = 15s) const;
  bool has_text(const std::string& text) const;
  bool wait_text(const std::string& text, std::chrono::milliseconds timeout = 15s) const;

  // Real input through xdotool (throws when xdotool fails).
  void xdotool(const std::vector<std::string>& args) const;
  // Runs xdotool and waits until the program has drawn a frame that began after it, so
  // that the next input lands in a later frame (ImGui reads a burst of key changes as
  // one) and a screenshot shows its outcome.
  void xdotool_then_frame(const std::vector<std::string>& args) const;
  // Waits (bounded) until the program stops drawing frames: the input it was sent is
  // used up and it waits for more.
  void wait_until_idle() const;
  void click(const std::string& label);
  void click_at(int x, int y);  // window coordinates
  // Presses the left button at (x0, y0), moves to (x1, y1) in a few steps and releases
  // it there (window coordinates), waiting for a frame after each step.
  void drag(int x0, int y0, int x1, int y1);
  // Turns the mouse wheel `clicks` notches down (up when negative) with the pointer at
  // (x, y), window coordinates.
  void scroll_at(int x, int y, int clicks);
  // Clicks a text field, selects all its text and types `text` over it.
  void replace_text(const std::string& label, const std::string& text);
  // Moves the pointer out of the window, so no widget shows its hover look, and waits
  // for the frame that shows it.
  void park_pointer();
  // Resizes the window (in pixels, at one pixel per point) and waits for a frame laid
  // out at that size.
  void resize(int width, int height);

  Screenshot shot() const;  // the window's part of the display
  // Waits (bounded) until the window's screenshot satisfies `pred`; its last picture.
  template <typename F>
  Screenshot wait_shot(F pred, std::chrono::milliseconds timeout = 15s) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      Screenshot s = shot();
      if (pred(s) || std::chrono::steady_clock::now() >= deadline) return s;
      std::this_thread::sleep_for(50ms);
    }
  }

  e2e::Process& process() { return process_; }
  std::string output() const;

 private:
  // Tells frames apart: the program replaces its widget file after every frame.
  std::pair<long, long> frame_stamp() const;

  const corvane::testing::Xvfb& display_;
  std::filesystem::path dump_;
  std::filesystem::path log_;
  e2e::Process process_;
  unsigned long window_ = 0;
};

}  // namespace corvane::settings::testing
