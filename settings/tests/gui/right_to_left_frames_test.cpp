// Names in Hebrew and Arabic read as they were typed wherever the window shows them:
// drawn from the right with Arabic letters joined, in labels, on the layout canvas, in
// the log and in text fields, whose caret and selection follow the letters as drawn.
// And a flood of names in other scripts cannot use up the glyphs a later name needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/proto/utf8.hpp"
#include "gui/fonts.hpp"
#include "gui/widgets.hpp"
#include "gui_fixture.hpp"

namespace corvane::settings::testing {
namespace {

const std::string HEBREW = "\u05D3\u05E0\u05D4";            // דנה, as typed
const std::u32string HEBREW_DRAWN = U"\u05D4\u05E0\u05D3";  // as drawn, left to right
const std::string ARABIC = "\u0633\u0644\u0627\u0645";      // سلام
// Meem alone, the lam-alef ligature (joined to what comes before), seen joined to it.
const std::u32string ARABIC_DRAWN = U"\uFEE1\uFEFC\uFEB3";

std::string as_utf8(std::u32string_view s) {
  std::string out;
  for (const char32_t c : s) utf8::append(out, c);
  return out;
}

class RightToLeftFrames : public GuiFixture {
 protected:
  // Clicks at a point of the window (one frame to move, one to press, two to release).
  void click_at(GuiHarness& gui, float x, float y) {
    gui.move_to(x, y);
    ImGui::GetIO().AddMouseButtonEvent(ImGuiMouseButton_Left, true);
    gui.frame();
    ImGui::GetIO().AddMouseButtonEvent(ImGuiMouseButton_Left, false);
    gui.frame(2);
  }
  void press_with_shift(GuiHarness& gui, ImGuiKey key) {
    ImGui::GetIO().AddKeyEvent(ImGuiMod_Shift, true);
    gui.press(key);
    ImGui::GetIO().AddKeyEvent(ImGuiMod_Shift, false);
    gui.frame();
  }
};

TEST_F(RightToLeftFrames, NamesAreDrawnFromTheRightWithArabicLettersJoined) {
  write_config("name = \"" + ARABIC + "\"\n[server]\n[[server.screens]]\nname = \"" + ARABIC +
               "\"\nx = 0\ny = 0\n[[server.screens]]\nname = \"" + HEBREW + " 2\"\nx = 1\ny = 0\n" +
               "[[server.trusted_clients]]\nname = \"" + HEBREW + " 2\"\nfingerprint = \"" + std::string(64, 'a') +
               "\"\n");
  write_data_file("corvane.log", "2026-03-01T10:00:00.000000Z  INFO corvane::files: received /home/" + HEBREW + "/" +
                                     ARABIC + ".txt\n");
  auto gui = open();
  gui->frame(2);  // the glyphs baked
  EXPECT_FALSE(gui->draws_replacement_glyph()) << gui->items().dump();
  // This computer's name on the service card and the client's row, its number kept
  // with it at its left.
  EXPECT_EQ(gui->drawn_glyphs(gui->items().find_text(ARABIC) ? *gui->items().find_text(ARABIC) : WidgetInfo{}),
            ARABIC_DRAWN);
  const WidgetInfo* row = gui->items().find_text(HEBREW + " 2");
  ASSERT_TRUE(row) << gui->items().dump();
  EXPECT_EQ(gui->drawn_glyphs(*row), U"2" + HEBREW_DRAWN);
  // The log line: a left-to-right line with the folder and file names read from the right.
  EXPECT_TRUE(gui->items().any_text_contains(ARABIC + ".txt"));

  // The names on their squares.
  gui->click("Screen layout");
  gui->frame(2);
  EXPECT_FALSE(gui->draws_replacement_glyph());
  const WidgetInfo* square_name = gui->items().find_text(ARABIC);
  ASSERT_TRUE(square_name) << gui->items().dump();
  EXPECT_EQ(gui->drawn_glyphs(*square_name), ARABIC_DRAWN);
  // A button that quotes a name is still found by its words as typed.
  gui->click(ARABIC);  // its square
  gui->click(HEBREW + " 2");
  // A sentence of the program that starts with a name stays a left-to-right sentence.
  const WidgetInfo* heading = gui->items().find_text(HEBREW + " 2's monitors");
  ASSERT_TRUE(heading) << gui->items().dump();
  EXPECT_EQ(gui->drawn_glyphs(*heading), U"2" + HEBREW_DRAWN + U"'smonitors");
  ASSERT_TRUE(gui->has("Remove '" + HEBREW + " 2'")) << gui->items().dump();
  gui->click("Remove '" + HEBREW + " 2'");
  ASSERT_EQ(gui->app().form_server.screens.size(), 1u);
  EXPECT_EQ(gui->app().form_server.screens[0].name, ARABIC);
}

// A right-to-left name too long for its box in the Overview is cut where it ends as
// read: the "…" stands at its left, its first letters at the right, and what is drawn
// fits the box.
TEST_F(RightToLeftFrames, ALongNameInTheOverviewEndsWithAnEllipsisAtItsLeft) {
  std::string own = ARABIC, other = HEBREW;
  for (int i = 0; i < 16; ++i) {
    own += " " + ARABIC;
    other += "-" + HEBREW;
  }
  write_config("name = \"" + own + "\"\n[server]\n[[server.screens]]\nname = \"" + own +
               "\"\nx = 0\ny = 0\n[[server.screens]]\nname = \"" + other + "\"\nx = 1\ny = 0\n");
  auto gui = open(ImVec2(860, 540));
  gui->frame(2);  // the glyphs baked
  EXPECT_FALSE(gui->draws_replacement_glyph());
  const WidgetInfo* role = gui->items().find_text("Server");
  ASSERT_TRUE(role) << gui->items().dump();
  const WidgetInfo* header = nullptr;
  const WidgetInfo* row = nullptr;
  for (const WidgetInfo& w : gui->items().items()) {
    if (w.kind != WidgetInfo::Kind::Text) continue;
    if (w.label.starts_with(ARABIC) && std::abs(w.cy() - role->cy()) < 4) header = &w;
    if (w.label.starts_with(HEBREW)) row = &w;
  }
  ASSERT_TRUE(header && row) << gui->items().dump();
  EXPECT_TRUE(header->label.ends_with("\u2026")) << header->label;
  EXPECT_TRUE(row->label.ends_with("\u2026")) << row->label;
  EXPECT_LE(header->x1, role->x0);
  EXPECT_LE(row->width(), 160);
  const std::u32string header_drawn = gui->drawn_glyphs(*header);
  const std::u32string row_drawn = gui->drawn_glyphs(*row);
  ASSERT_FALSE(header_drawn.empty());
  ASSERT_FALSE(row_drawn.empty());
  EXPECT_EQ(header_drawn.front(), U'\u2026');
  EXPECT_TRUE(header_drawn.ends_with(ARABIC_DRAWN)) << as_utf8(header_drawn);
  EXPECT_EQ(row_drawn.front(), U'\u2026');
  EXPECT_TRUE(row_drawn.ends_with(HEBREW_DRAWN)) << as_utf8(row_drawn);

  // The whole name, pointed at.
  gui->move_to(row->cx(), row->cy());
  gui->frame_after(gui->last_delay().count() / 1000.0f);
  gui->frame();
  EXPECT_TRUE(gui->has_text(other)) << gui->items().dump();
}

// The program's texts with marks (a command set as code, a strong word) draw a name they
// quote from the right too, in whatever face its run takes.
TEST_F(RightToLeftFrames, MarkedLabelsDrawQuotedNamesFromTheRight) {
  const std::string marked = "Run `" + HEBREW + "` on **" + ARABIC + "**";
  auto gui = open();
  for (int i = 0; i < 2; ++i) gui->frame_of([&] { ui::muted_marked_label(marked); });  // the glyphs baked
  EXPECT_FALSE(gui->draws_replacement_glyph());
  const WidgetInfo* label = gui->items().find_text(ui::marked_text_as_read(marked));
  ASSERT_TRUE(label) << gui->items().dump();
  EXPECT_EQ(gui->drawn_glyphs(*label), U"Run" + HEBREW_DRAWN + U"on" + ARABIC_DRAWN);
}

TEST_F(RightToLeftFrames, ATypedNameIsEditedWhereItsLettersAreDrawn) {
  write_config("name = \"desk\"\n[server]\n");
  auto gui = open();
  gui->click("Settings");
  gui->replace_text("##Name", HEBREW);
  gui->frame(2);
  ASSERT_EQ(gui->app().form_name, HEBREW);
  const WidgetInfo field = gui->widget("##Name");
  EXPECT_EQ(gui->drawn_glyphs(field), HEBREW_DRAWN);
  EXPECT_FALSE(gui->draws_replacement_glyph());

  // The text stands at the field's right end; its first letter is the rightmost.
  click_at(*gui, field.x1 - 12, field.cy());
  gui->type("\u05D0");  // א typed before it
  EXPECT_EQ(gui->app().form_name, "\u05D0" + HEBREW);
  // The caret stands left of that letter; Left moves it one letter further left.
  gui->press(ImGuiKey_LeftArrow);
  gui->type("\u05D1");
  EXPECT_EQ(gui->app().form_name, "\u05D0\u05D3\u05D1\u05E0\u05D4");
  // Shift+Right takes the letter just typed (now right of the caret); typing replaces it.
  press_with_shift(*gui, ImGuiKey_RightArrow);
  gui->type("\u05D2");
  EXPECT_EQ(gui->app().form_name, "\u05D0\u05D3\u05D2\u05E0\u05D4");
  // A click left of the text (in the field's empty left part) is at its end.
  click_at(*gui, field.x0 + 15, field.cy());
  gui->type("!");
  EXPECT_EQ(gui->app().form_name, "\u05D0\u05D3\u05D2\u05E0\u05D4!");
  EXPECT_EQ(gui->drawn_glyphs(gui->widget("##Name")), U"!\u05D4\u05E0\u05D2\u05D3\u05D0");
}

TEST(RightToLeftAtlas, TheFirstAtlasHoldsTheJoinedFormsOfTheConfiguration) {
  const std::string config = "name = \"desk\"\n[[server.screens]]\nname = \"" + ARABIC + "\"\n";
  const std::string_view texts[] = {config};
  const ExtraGlyphs extra = glyphs_for_texts(texts);
  std::u32string all;
  for (const auto& list : extra) all.insert(all.end(), list.begin(), list.end());
  for (const char32_t c : ARABIC_DRAWN) EXPECT_NE(all.find(c), std::u32string::npos) << static_cast<unsigned>(c);
}

TEST_F(RightToLeftFrames, TheCaretUnderAConfigurationErrorMarksItsCharacterWhereItIsDrawn) {
  // An unknown escape inside a Hebrew name: the reader marks the letter after the
  // backslash, which is drawn left of it, near the opening quote.
  write_config("name = \"\u05D3\u05E0\\\u05D4\"\n");
  auto gui = open();
  gui->frame(2);
  ASSERT_TRUE(gui->app().load_error);
  const WidgetInfo* line = gui->items().find_text("1 | name = \"\u05D3\u05E0\\\u05D4\"");
  ASSERT_TRUE(line) << gui->items().dump();
  // Drawn as typed from the right: the letters reversed around the backslash.
  EXPECT_EQ(gui->drawn_glyphs(*line), U"1|name=\"\u05D4\\\u05E0\u05D3\"");
  std::vector<WidgetInfo> carets;
  for (const WidgetInfo& w : gui->items().items()) {
    if (w.full_label == "^##caret") carets.push_back(w);
  }
  ASSERT_EQ(carets.size(), 1u) << gui->items().dump();
  const auto glyphs = gui->drawn_glyph_boxes(*line);
  const auto marked = std::ranges::find_if(glyphs, [](const auto& g) { return g.c == U'\u05D4'; });
  ASSERT_NE(marked, glyphs.end());
  EXPECT_NEAR(carets[0].cx(), (marked->x0 + marked->x1) / 2, 1.0f);
}

TEST_F(RightToLeftFrames, AFloodOfNamesInTheLogLeavesGlyphsForTheNextName) {
  // 300 received files whose names hold 40 different Chinese characters each, far more
  // than the atlas may hold together.
  std::string log;
  char32_t next = 0x4E00;
  for (int line = 0; line < 300; ++line) {
    std::string name;
    for (int i = 0; i < 40; ++i) utf8::append(name, next++);
    log += "2026-03-01T10:00:00.000000Z  INFO corvane::files: received " + name + ".txt\n";
  }
  write_config("name = \"desk\"\n[server]\n");
  write_data_file("corvane.log", log);
  auto gui = open();
  gui->frame(2);
  EXPECT_FALSE(gui->draws_replacement_glyph()) << "the lines in view";
  // Read the whole log, from its end to its start.
  const WidgetInfo* heading = gui->items().find_text("Log");
  ASSERT_TRUE(heading);
  gui->move_to(heading->x0 + 80, heading->y1 + 120);
  for (int step = 0; step < 25; ++step) {
    ImGui::GetIO().AddMouseWheelEvent(0, 3);
    gui->frame(2);
    EXPECT_FALSE(gui->draws_replacement_glyph()) << "scrolled " << step;
  }
  EXPECT_LE(gui->extra_glyph_count(), MAX_EXTRA_GLYPHS);

  // A name in Korean, Arabic and Hebrew after all that.
  gui->click("Settings");
  gui->replace_text("##Name", "\uD0DC\uBE14\uB9BF " + ARABIC + " " + HEBREW);
  gui->click("Overview");
  gui->frame(2);
  EXPECT_FALSE(gui->draws_replacement_glyph()) << gui->items().dump();
  EXPECT_LE(gui->extra_glyph_count(), MAX_EXTRA_GLYPHS);
}

}  // namespace
}  // namespace corvane::settings::testing
