// The layout canvas with what hand-edited files and busy desks bring: computers
// outside the usual area, two squares of one name, long names, a full grid, and the
// smallest window.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include "gui_fixture.hpp"

namespace corvane::settings::testing {
namespace {

// Opens the Screen layout page on hand-written configurations and checks both where its squares
// are drawn and what dragging, adding and removing do to the form. Each test joins TOML entries
// into a configuration, which is written before the window opens so that the page starts from it.
// Drawn squares are then compared with the canvas's clip rectangle, and mouse input aimed at their
// positions is checked against form_server.screens, whose order matters in the comparisons.
class CanvasFrames : public GuiFixture {
 protected:
  std::unique_ptr<GuiHarness> open_layout(const std::string& screens, ImVec2 size = ImVec2(1120, 740)) {
    write_config("name = \"desk\"\n[server]\n" + screens);
    auto gui = open(size);
    gui->click("Screen layout");
    return gui;
  }
  // The name goes between the quotes unescaped, so it must not hold a quote or a backslash.
  static std::string cell(const std::string& name, int x, int y) {
    return "[[server.screens]]\nname = \"" + name + "\"\nx = " + std::to_string(x) + "\ny = " + std::to_string(y) +
           "\n";
  }
  static ImVec2 centre(const WidgetInfo& w) { return ImVec2(w.cx(), w.cy()); }
  // The part of the canvas in view.
  static ImRect canvas_view() {
    // ImGui builds a child window's name from its parent's name, its own and an id, so the canvas
    // is found by a part of the name.
    for (ImGuiWindow* w : GImGui->Windows) {
      if (std::string_view(w->Name).find("##layout canvas") != std::string_view::npos) return w->InnerClipRect;
    }
    // ADD_FAILURE does not end the test: the caller goes on with an empty rectangle.
    ADD_FAILURE() << "no canvas";
    return {};
  }
  static bool inside(const ImRect& r, const WidgetInfo& w) {
    return w.x0 >= r.Min.x - 0.5f && w.x1 <= r.Max.x + 0.5f && w.y0 >= r.Min.y - 0.5f && w.y1 <= r.Max.y + 0.5f;
  }
};

TEST_F(CanvasFrames, AComputerOutsideTheUsualAreaIsOnTheCanvasAndCanBeMovedAndRemoved) {
  auto gui = open_layout(cell("desk", 0, 0) + cell("six", 6, 0));
  const WidgetInfo six = gui->widget("six");
  EXPECT_TRUE(six.visible);
  EXPECT_TRUE(inside(canvas_view(), six)) << "its square is inside the canvas";
  // Selected and dragged next to desk.
  const WidgetInfo desk = gui->widget("desk");
  // One square's width and 8 points to the right of desk's centre lies in the cell at x 1, y 0.
  gui->drag(centre(six), ImVec2(desk.cx() + desk.width() + 8, desk.cy()));
  EXPECT_EQ(gui->app().selected_computer, "six");
  // A move changes the entry in place, so six is still the second one, as in the file.
  EXPECT_EQ(gui->app().form_server.screens[1], (ScreenPos{"six", 1, 0}));
  // And removed.
  gui->click("Remove 'six'");
  EXPECT_EQ(gui->app().form_server.screens, (std::vector<ScreenPos>{{"desk", 0, 0}}));
}

TEST_F(CanvasFrames, AFarAwayComputerWaitsBesideTheCanvasToBeDraggedOntoIt) {
  // The window is tall so that the space under the canvas, where far waits, is in view too.
  auto gui = open_layout(cell("desk", 0, 0) + cell("far", 40, -30), ImVec2(1120, 1400));
  EXPECT_TRUE(
      gui->has_text("Placed far outside the grid (for example by hand in the configuration file). Drag them "
                    "onto a free cell:"));
  const WidgetInfo far = gui->widget("far");
  EXPECT_TRUE(far.visible);
  EXPECT_GT(far.y0, canvas_view().Max.y) << "under the canvas";
  gui->click("far");
  EXPECT_EQ(gui->app().selected_computer, "far");
  EXPECT_TRUE(gui->has("Remove 'far'"));
  const WidgetInfo desk = gui->widget("desk");
  // Rows count downwards: a drop below desk at y 0 gives y 1.
  gui->drag(centre(gui->widget("far")), ImVec2(desk.cx(), desk.cy() + desk.height() + 8));
  EXPECT_EQ(gui->app().form_server.screens[1], (ScreenPos{"far", 0, 1}));
  EXPECT_FALSE(
      gui->has_text("Placed far outside the grid (for example by hand in the configuration file). Drag "
                    "them onto a free cell:"));
}

TEST_F(CanvasFrames, OfTwoSquaresWithOneNameTheDraggedOneMoves) {
  auto gui = open_layout(cell("desk", 0, 0) + cell("pc", -1, 0) + cell("pc", 1, 0));
  std::vector<WidgetInfo> squares;
  // Looking a widget up by its label could not tell the two apart, so both are collected, as
  // copies that outlast the frame.
  for (const WidgetInfo& w : gui->items().items()) {
    if (w.kind == WidgetInfo::Kind::Item && w.label == "pc") squares.push_back(w);
  }
  ASSERT_EQ(squares.size(), 2u);
  const WidgetInfo right = squares[0].x0 > squares[1].x0 ? squares[0] : squares[1];
  gui->drag(centre(right), ImVec2(right.cx(), right.cy() + right.height() + 8));
  // Moving the first entry called pc instead would change the one at x -1, which must stay.
  EXPECT_EQ(gui->app().form_server.screens, (std::vector<ScreenPos>{{"desk", 0, 0}, {"pc", -1, 0}, {"pc", 1, 1}}));
}

TEST_F(CanvasFrames, ALongNameEndsWithAnEllipsisBeforeTheDotAndTheTooltipHasItAll) {
  const std::string name = "the-computer-in-the-meeting-room-upstairs";
  auto gui = open_layout(cell("desk", 0, 0) + cell(name, 1, 0));
  const WidgetInfo square = gui->widget(name);
  const WidgetInfo* shown = nullptr;
  for (const WidgetInfo& w : gui->items().items()) {
    // The text begins 8 points inside the square, which tells it from other shortened texts.
    if (w.kind == WidgetInfo::Kind::Text && w.label.ends_with("\u2026") && w.x0 == square.x0 + 8) shown = &w;
  }
  ASSERT_TRUE(shown) << gui->items().dump();
  // The ellipsis takes three bytes in UTF-8; what is left without them must be the beginning of
  // the name.
  EXPECT_TRUE(name.starts_with(shown->label.substr(0, shown->label.size() - 3)));
  EXPECT_LT(shown->x1, square.x1 - 10 - 3.5f) << "left of the connection dot";
  gui->move_to(square.cx(), square.cy());
  // The tooltip needs the pointer to rest, so the next frame comes after the delay that the last
  // one asked for.
  gui->frame_after(gui->last_delay().count() / 1000.0f);
  EXPECT_TRUE(gui->items().any_text_contains(name + "\nMonitors are shown once this computer has connected."))
      << gui->items().dump();
}

TEST_F(CanvasFrames, AddComputerOnAFullGridPlacesItNextToTheGrid) {
  std::string screens;
  // Seven columns by five rows fill all 35 cells, with desk in the middle.
  for (int y = -2; y <= 2; ++y)
    for (int x = -3; x <= 3; ++x)
      screens += cell(x == 0 && y == 0 ? "desk" : "pc" + std::to_string(x) + std::to_string(y), x, y);
  auto gui = open_layout(screens);
  gui->click("##new computer");
  gui->type("laptop");
  gui->click("\uFF0B Add computer");
  // Column 3 is the last of the grid, so the new computer lands at x 4 in desk's row, at the end
  // of the list.
  EXPECT_EQ(gui->app().form_server.screens.back(), (ScreenPos{"laptop", 4, 0}));
  EXPECT_TRUE(gui->has("laptop"));
}

TEST_F(CanvasFrames, AtTheSmallestWindowTheCanvasScrollsToItsLastColumn) {
  std::string screens = cell("desk", 0, 0) + cell("left", -3, 0) + cell("right", 3, 0);
  auto gui = open_layout(screens, ImVec2(860, 540));
  const ImRect view = canvas_view();
  const WidgetInfo* page = nullptr;
  for (const WidgetInfo& w : gui->items().items()) {
    if (w.full_label == "##new computer") page = &w;
  }
  ASSERT_TRUE(page);
  // The canvas keeps within the card: it ends where the page's content ends.
  EXPECT_LE(view.Max.x, 860 - 28 - 16 - 16 + 1);
  // Beyond the view at first: not drawn where the page would show it.
  EXPECT_FALSE(gui->has("right"));
  // The wheel sideways brings it into view, where it can be clicked.
  for (int i = 0; i < 40 && !gui->has("right"); ++i) {
    // ImGui sends the wheel to the window under the pointer, so the pointer has to be over the
    // canvas; a negative sideways step scrolls right.
    gui->move_to(view.GetCenter().x, view.GetCenter().y);
    ImGui::GetIO().AddMouseWheelEvent(-1, 0);
    gui->frame(2);
  }
  ASSERT_TRUE(gui->has("right"));
  // A square can be found while only part of it shows, so scrolling goes on until it is wholly
  // inside. The limit of 40 steps turns a canvas that does not scroll into a failed check instead
  // of an endless loop.
  for (int i = 0; i < 40 && !inside(view, gui->widget("right")); ++i) {
    ImGui::GetIO().AddMouseWheelEvent(-1, 0);
    gui->frame(2);
  }
  EXPECT_TRUE(inside(view, gui->widget("right")));
  gui->click("right");
  EXPECT_EQ(gui->app().selected_computer, "right");
}

}  // namespace
}  // namespace corvane::settings::testing
