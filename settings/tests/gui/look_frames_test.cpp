// What a person sees of the window's details, frame by frame: pop-up lists and
// tooltips with room around their rows, a tooltip shown when its delay ends (not when
// the window next wakes up), the bottom bar's border on whole pixels, "Saved." going
// with the next edit, the caret under a configuration error, the component list and
// documentation tables at the smallest window.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <chrono>

#include "gui/colors.hpp"
#include "gui/fonts.hpp"
#include "gui_fixture.hpp"
#include "pages/about_section.hpp"

namespace corvane::settings::testing {
namespace {
using namespace std::chrono_literals;

class LookFrames : public GuiFixture {};

const ImVec2 SMALLEST(860, 540);

// The text items of the last frame with this label.
std::vector<WidgetInfo> texts(const GuiHarness& gui, std::string_view label) {
  std::vector<WidgetInfo> out;
  for (const WidgetInfo& w : gui.items().items()) {
    if (w.kind == WidgetInfo::Kind::Text && w.label == label) out.push_back(w);
  }
  return out;
}

TEST_F(LookFrames, ComboListsKeepTheirFirstAndLastRowsInside) {
  for (const char* combo : {"##lock", "##loglevel"}) {
    SCOPED_TRACE(combo);
    auto gui = open();
    gui->click("Settings");
    gui->click(combo);
    ImGuiContext& g = *GImGui;
    ASSERT_FALSE(g.OpenPopupStack.empty());
    const ImGuiWindow* popup = g.OpenPopupStack.back().Window;
    ASSERT_TRUE(popup);
    const ImRect clip = popup->InnerClipRect;
    int rows = 0;
    for (const WidgetInfo& w : gui->items().items()) {
      // The entries of the list: the items inside the pop-up's rectangle.
      if (w.kind != WidgetInfo::Kind::Item || w.x0 < popup->Pos.x || w.x1 > popup->Pos.x + popup->Size.x ||
          w.y0 < popup->Pos.y - 8 || w.y1 > popup->Pos.y + popup->Size.y + 8 || w.label.empty())
        continue;
      ++rows;
      // A highlighted row (the item's whole rectangle) is drawn whole.
      EXPECT_GE(w.y0, clip.Min.y) << w.label;
      EXPECT_LE(w.y1, clip.Max.y) << w.label;
    }
    EXPECT_GE(rows, 2);
  }
}

TEST_F(LookFrames, TooltipsHaveAMarginAndShowWhenTheirDelayEnds) {
  auto gui = open();
  gui->click("Settings");
  const WidgetInfo field = gui->widget("##Listen on");
  gui->move_to(field.cx(), field.cy());
  // The pointer rests: no more input will come. The frame asks to be drawn again
  // when the hover delay has passed, not after the idle 3 seconds.
  const std::string tip = "0.0.0.0:24850 accepts clients on every network.";
  EXPECT_FALSE(gui->has_text(tip));
  EXPECT_LE(gui->last_delay(), 200ms);

  // That frame comes after the delay and shows the tooltip with room around its text.
  gui->frame_after(gui->last_delay().count() / 1000.0f);
  gui->frame();  // a tooltip takes its size in the frame after it first appears
  ASSERT_TRUE(gui->has_text(tip)) << gui->items().dump();
  const WidgetInfo text = *gui->items().find_text(tip);
  const ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
  ASSERT_TRUE(tooltip);
  EXPECT_GE(text.x0 - tooltip->Pos.x, 6);
  EXPECT_GE(text.y0 - tooltip->Pos.y, 6);
  EXPECT_GE(tooltip->Pos.x + tooltip->Size.x - text.x1, 6);
  EXPECT_GE(tooltip->Pos.y + tooltip->Size.y - text.y1, 6);
  // Shown: nothing more to wait for, the window rests again.
  EXPECT_EQ(gui->last_delay(), 3000ms);
}

TEST_F(LookFrames, TheBottomBarsTopBorderFillsOneWholePixelRow) {
  auto gui = open();  // no configuration file: unsaved at once, the bar is shown
  ASSERT_TRUE(gui->has("Save"));
  const ImGuiWindow* bar = ImGui::FindWindowByName("##bottom");
  ASSERT_TRUE(bar);
  const float top = bar->Pos.y;
  ASSERT_EQ(top, std::floor(top));
  for (const float x : {bar->Pos.x + 3, bar->Pos.x + bar->Size.x / 2}) {
    EXPECT_EQ(gui->colour_at(ImVec2(x, top + 0.5f)), color::border) << x;
    EXPECT_EQ(gui->colour_at(ImVec2(x, top + 1.5f)), color::white) << x;
  }
}

TEST_F(LookFrames, SavedGoesWithTheNextEdit) {
  write_config("name = \"desk\"\n[server]\n");
  auto gui = open();
  gui->click("Settings");
  gui->replace_text("##Name", "office");
  gui->click("Save");
  const std::string saved = "Saved. Click Restart Corvane on the Overview page to apply it.";
  ASSERT_TRUE(gui->has_text(saved)) << gui->items().dump();
  gui->frame(2);
  EXPECT_TRUE(gui->has_text(saved)) << "it stays while nothing changes";

  gui->click("##Name");
  gui->type("2");
  EXPECT_EQ(gui->app().form_name, "office2");
  EXPECT_FALSE(gui->has_text(saved));
  EXPECT_TRUE(gui->has_text("You have unsaved changes."));
  // A failed save still shows its message while the edits wait.
  gui->app().status_message = StatusMessage{false, "Could not save it."};
  gui->frame(2);
  EXPECT_TRUE(gui->has_text("Could not save it."));
}

TEST_F(LookFrames, TheCaretUnderAConfigurationErrorMarksItsCharacterInTheMonospaceFont) {
  // The error is after two characters of two bytes each.
  write_config("name = \"\u00E9\u00E9\" 7\n");
  auto gui = open();
  ASSERT_TRUE(gui->app().load_error);
  const std::string source = "1 | name = \"\u00E9\u00E9\" 7";
  const auto lines = texts(*gui, source);
  ASSERT_EQ(lines.size(), 1u) << gui->items().dump();
  std::vector<WidgetInfo> carets;
  for (const WidgetInfo& w : gui->items().items()) {
    if (w.full_label == "^##caret") carets.push_back(w);
  }
  ASSERT_EQ(carets.size(), 1u) << gui->items().dump();
  // The reader puts the error at the 7 (column 13): twelve characters of the monospace
  // font, after "1 | ", lie left of it.
  ImFont* mono = font(Face::Mono, MONO_SIZE);
  const float advance = mono->CalcTextSizeA(MONO_SIZE, FLT_MAX, 0, "M").x;
  const float expected_left = lines[0].x0 + advance * (4 + 12);
  EXPECT_NEAR(carets[0].cx(), expected_left + advance / 2, 0.5f);
  EXPECT_GT(carets[0].y0, lines[0].y0);
  // The position line and the message stay readable text.
  EXPECT_TRUE(gui->items().any_text_contains("will be replaced when you save: TOML parse error at line 1, column 13"));
}

TEST_F(LookFrames, TheComponentListStacksItsColumnsInANarrowWindow) {
  // Tall enough for the whole list to be in view.
  for (const ImVec2 size : {ImVec2(1120, 2600), ImVec2(SMALLEST.x, 2600)}) {
    SCOPED_TRACE(size.x);
    auto gui = open(size);
    gui->click("Settings");
    const float line = ImGui::GetTextLineHeight();
    // Each component's name, terms and address, in layout order.
    const auto& items = gui->items().items();
    std::size_t at = 0;
    for (const Component& c : components()) {
      auto next = [&](WidgetInfo::Kind kind, std::string_view label) -> const WidgetInfo* {
        for (; at < items.size(); ++at) {
          if (items[at].kind == kind && items[at].label == label) return &items[at++];
        }
        return nullptr;
      };
      const WidgetInfo* name = next(WidgetInfo::Kind::Text, c.name);
      const WidgetInfo* license = next(WidgetInfo::Kind::Text, c.license);
      const WidgetInfo* link = next(WidgetInfo::Kind::Item, c.url);
      ASSERT_TRUE(name && license && link) << c.name << "\n" << gui->items().dump();
      if (size.x == SMALLEST.x) {
        // Name, terms and address under each other, each with the whole width.
        EXPECT_EQ(license->x0, name->x0) << c.name;
        EXPECT_EQ(link->x0, name->x0) << c.name;
        EXPECT_GE(license->y0, name->y1) << c.name;
        EXPECT_GE(link->y0, license->y1) << c.name;
        EXPECT_LE(name->height(), 2 * line + 1) << c.name;
        EXPECT_LE(license->height(), line + 1) << c.name;
      } else {
        // One row of three columns.
        EXPECT_LT(name->x0, license->x0) << c.name;
        EXPECT_LT(license->x0, link->x0) << c.name;
        EXPECT_LT(link->y0, name->y1) << c.name;
      }
    }
  }
}

}  // namespace
}  // namespace corvane::settings::testing
