// Frames of the real window content without a screen: an ImGui context with the
// program's theme and fonts, driven by scripted mouse and keyboard input, whose
// widgets are found by label in the last frame.
//
//   GuiHarness gui(std::move(app), host);
//   gui.click("Settings");                 // the navigation entry
//   gui.click("Client: be controlled from another computer");
//   EXPECT_FALSE(gui.app().is_server);
#pragma once

#include <imgui.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/fonts.hpp"
#include "gui/host.hpp"
#include "gui/widget_registry.hpp"
#include "state/settings_app.hpp"

namespace corvane::settings::testing {

class GuiHarness {
 public:
  GuiHarness(SettingsApp app, Host host, ImVec2 size = ImVec2(1120, 740));
  ~GuiHarness();
  GuiHarness(const GuiHarness&) = delete;
  GuiHarness& operator=(const GuiHarness&) = delete;

  SettingsApp& app() { return app_; }
  // The delay until the next frame that the last frame asked for.
  std::chrono::milliseconds last_delay() const { return last_delay_; }
  const WidgetRegistry& items() const { return registry_; }
  void resize(ImVec2 size) { size_ = size; }

  // One frame of app_update; then `n - 1` more.
  void frame(int n = 1);
  // One frame `seconds` after the last (the pointer resting, say), as the window draws
  // when a delay it asked for has passed.
  void frame_after(float seconds);
  // One frame that draws `content` alone, in a white window over the whole display,
  // instead of the program's panels (for the building blocks on their own).
  void frame_of(const std::function<void()>& content);
  // The colour of the topmost solid shape (a fill, not text) under `point` in the last
  // frame's draw data, as the renderer would paint it; nothing where no shape is.
  std::optional<ImU32> colour_at(ImVec2 point) const;
  // Whether the last frame drew the replacement glyph (a character without a glyph in
  // the atlas), and how many glyphs were baked beyond the built-in ranges.
  bool draws_replacement_glyph() const;
  std::size_t extra_glyph_count() const;
  // The glyphs the last frame drew inside the widget's rectangle, left to right (spaces
  // draw no glyph), read back from the draw data and the atlas: their code points, and
  // each with its left and right edge.
  struct DrawnGlyph {
    char32_t c;
    float x0, x1;
  };
  std::vector<DrawnGlyph> drawn_glyph_boxes(const WidgetInfo& w) const;
  std::u32string drawn_glyphs(const WidgetInfo& w) const;
  // The widget with this label in the last frame (its visible label, or its whole
  // ImGui label such as "##Name"); fails the test when there is none.
  const WidgetInfo& widget(std::string_view label) const;
  bool has(std::string_view label) const;
  bool has_text(std::string_view text) const { return registry_.find_text(text) != nullptr; }

  void move_to(float x, float y);
  // Moves over the widget, presses and releases the left button, one frame each, and
  // draws one more frame that shows the outcome (as the window does after input).
  void click(std::string_view label);
  // The same for one particular widget of the last frame (one of several with a label).
  void click(const WidgetInfo& w);
  // Presses the left button at `from`, moves to `to` in a few steps (a frame each),
  // releases it there and draws one more frame that shows the outcome.
  void drag(ImVec2 from, ImVec2 to);
  // Ctrl+click: a drag field then takes typed input.
  void ctrl_click(std::string_view label);
  // Clicks the widget, selects its text and types `text` over it (a text field).
  void replace_text(std::string_view label, std::string_view text);
  void type(std::string_view text);
  void press(ImGuiKey key);

 private:
  ImGuiContext* ctx_ = nullptr;
  SettingsApp app_;
  Host host_;
  ImVec2 size_;
  WidgetRegistry registry_;
  std::chrono::milliseconds last_delay_{0};
  ExtraGlyphs extra_;
  // Bakes the glyphs the last frame asked for, as the window does between frames.
  void bake_wanted_glyphs();
};

}  // namespace corvane::settings::testing
