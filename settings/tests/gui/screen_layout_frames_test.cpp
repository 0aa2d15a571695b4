// The Screen layout page in headless frames: squares dragged with the scripted mouse,
// computers selected, added and removed, their monitors and tooltips.
#include <gtest/gtest.h>

#include "gui_fixture.hpp"

namespace corvane::settings::testing {
namespace {

const std::string LAPTOP_FP(64, 'a');
constexpr const char* PLACEHOLDER = "monitors appear\nonce connected";

// desk at (0, 0) and a trusted laptop at (1, 0): columns -1..2, rows -1..1.
const std::string DESK_AND_LAPTOP =
    "name = \"desk\"\n[server]\n"
    "[[server.screens]]\nname = \"desk\"\nx = 0\ny = 0\n"
    "[[server.screens]]\nname = \"laptop\"\nx = 1\ny = 0\n"
    "[[server.trusted_clients]]\nname = \"laptop\"\nfingerprint = \"" +
    LAPTOP_FP + "\"\n";

// The laptop reported two monitors: a primary one and one to its right.
const std::string LAPTOP_SCREENS = R"({"machines": {"laptop": {"connected": true, "monitors": [
  {"name": "DP-1", "bounds": {"x": 0, "y": 0, "w": 1920, "h": 1080}, "primary": true},
  {"name": "HDMI-1", "bounds": {"x": 1920, "y": 0, "w": 1280, "h": 1024}, "primary": false}]}}})";

class ScreenLayoutFrames : public GuiFixture {
 protected:
  std::unique_ptr<GuiHarness> open_layout(ImVec2 size = ImVec2(1120, 740)) {
    write_config(DESK_AND_LAPTOP);
    auto gui = open(size);
    gui->click("Screen layout");
    return gui;
  }

  // The centre of cell (x, y), measured from desk's square at (0, 0): squares are
  // their cell less 4 points on every side.
  static ImVec2 cell_centre(const GuiHarness& gui, int x, int y) {
    const WidgetInfo& desk = gui.widget("desk");
    return ImVec2(desk.cx() + x * (desk.width() + 8), desk.cy() + y * (desk.height() + 8));
  }
  static ImVec2 centre(const WidgetInfo& w) { return ImVec2(w.cx(), w.cy()); }
};

TEST_F(ScreenLayoutFrames, SquaresSitInTheirCellsAcrossTheCard) {
  auto gui = open_layout();
  const WidgetInfo desk = gui->widget("desk"), laptop = gui->widget("laptop");
  // Four columns share the card: 1120 - 220 - 2 * 28 - 16 = 828 points of page, less
  // the card's margins of 16 = 796, so cells of 199 by 131 and squares of 191 by 123.
  EXPECT_FLOAT_EQ(desk.width(), 191);
  EXPECT_FLOAT_EQ(desk.height(), 123);
  EXPECT_FLOAT_EQ(laptop.x0 - desk.x0, 199);
  EXPECT_FLOAT_EQ(laptop.y0, desk.y0);
  // desk is in the second column and the second row of the canvas.
  const WidgetInfo* heading = gui->items().find_text("Screen layout");
  ASSERT_TRUE(heading);
  const WidgetInfo& field = gui->widget("##new computer");
  EXPECT_FLOAT_EQ(desk.x0 - 199 - 4, field.x0) << "the canvas starts at the card's inner edge";
  EXPECT_FLOAT_EQ(field.y0, desk.y0 - 131 - 4 + 3 * 131 + 10 + 8) << "the add row 10 points below the canvas";

  // Names are painted at the top-left corner of each square.
  const WidgetInfo* name = gui->items().find_text("laptop");
  ASSERT_TRUE(name) << gui->items().dump();
  EXPECT_FLOAT_EQ(name->x0, laptop.x0 + 8);
  EXPECT_FLOAT_EQ(name->y0, laptop.y0 + 6);
}

TEST_F(ScreenLayoutFrames, ADragMovesAComputerOnlyIntoAnEmptyCell) {
  auto gui = open_layout();
  EXPECT_FALSE(gui->has_text("You have unsaved changes."));
  const std::vector<ScreenPos> start = gui->app().form_server.screens;

  // Onto desk's cell: nothing changes, the laptop is selected.
  gui->drag(centre(gui->widget("laptop")), cell_centre(*gui, 0, 0));
  EXPECT_EQ(gui->app().form_server.screens, start);
  EXPECT_EQ(gui->app().selected_computer, "laptop");
  EXPECT_FALSE(gui->app().dragged_computer);
  EXPECT_FALSE(gui->has_text("You have unsaved changes."));
  // Outside the canvas (below it): nothing changes either.
  gui->drag(centre(gui->widget("laptop")), cell_centre(*gui, 1, 4));
  EXPECT_EQ(gui->app().form_server.screens, start);

  // While the button is held the square follows the pointer above the page.
  const ImVec2 from = centre(gui->widget("laptop"));
  const ImVec2 below_desk = cell_centre(*gui, 0, 1);
  gui->move_to(from.x, from.y);
  ImGui::GetIO().AddMouseButtonEvent(ImGuiMouseButton_Left, true);
  gui->frame();
  gui->move_to(from.x - 40, from.y + 40);
  gui->move_to(below_desk.x, below_desk.y);
  EXPECT_EQ(gui->app().dragged_computer, "laptop");
  const WidgetInfo* name = gui->items().find_text("laptop");
  ASSERT_TRUE(name);
  const WidgetInfo& desk = gui->widget("desk");
  // (The toolkit rounds the pointer down to whole points.)
  EXPECT_NEAR(name->x0, below_desk.x - desk.width() / 2 + 8, 1);
  EXPECT_NEAR(name->y0, below_desk.y - desk.height() / 2 + 6, 1);
  ImGui::GetIO().AddMouseButtonEvent(ImGuiMouseButton_Left, false);
  gui->frame(2);

  EXPECT_FALSE(gui->app().dragged_computer);
  EXPECT_EQ(gui->app().form_server.screens, (std::vector<ScreenPos>{{"desk", 0, 0}, {"laptop", 0, 1}}));
  EXPECT_FLOAT_EQ(gui->widget("laptop").x0, gui->widget("desk").x0);
  EXPECT_TRUE(gui->has_text("You have unsaved changes."));

  gui->click("Save");
  const Config saved = saved_config();
  ASSERT_TRUE(saved.server);
  EXPECT_EQ(saved.server->screens, (std::vector<ScreenPos>{{"desk", 0, 0}, {"laptop", 0, 1}}));
  EXPECT_EQ(saved.server->links, (std::vector<Link>{{"desk", Edge::Bottom, "laptop"}}));
}

TEST_F(ScreenLayoutFrames, ADropAtTheEdgeGrowsTheCanvasByOneColumn) {
  auto gui = open_layout();
  const float pitch = gui->widget("desk").width() + 8;  // four columns
  gui->drag(centre(gui->widget("laptop")), cell_centre(*gui, 2, 0));
  EXPECT_EQ(gui->app().form_server.screens, (std::vector<ScreenPos>{{"desk", 0, 0}, {"laptop", 2, 0}}));
  // Columns -1..3 now: five share the same width.
  EXPECT_NEAR(gui->widget("desk").width() + 8, pitch * 4 / 5, 0.01);
  EXPECT_NEAR(gui->widget("laptop").x0 - gui->widget("desk").x0, 2 * pitch * 4 / 5, 0.01);

  // This computer moves like any other.
  gui->drag(centre(gui->widget("desk")), cell_centre(*gui, 0, -1));
  EXPECT_EQ(gui->app().form_server.screens, (std::vector<ScreenPos>{{"desk", 0, -1}, {"laptop", 2, 0}}));
}

TEST_F(ScreenLayoutFrames, TheSelectedComputersMonitorsAndItsRemoval) {
  write_data_file("screens.json", LAPTOP_SCREENS);
  auto gui = open_layout(ImVec2(1120, 1400));  // tall enough to show the monitor card
  EXPECT_FALSE(gui->has_text("laptop's monitors"));

  // desk reported nothing (no monitors found here): the placeholder sits in its square.
  const WidgetInfo* placeholder = gui->items().find_text(PLACEHOLDER);
  ASSERT_TRUE(placeholder) << gui->items().dump();
  const WidgetInfo& desk = gui->widget("desk");
  EXPECT_GT(placeholder->x0, desk.x0);
  EXPECT_LT(placeholder->x1, desk.x1);
  EXPECT_GT(placeholder->y0, desk.y0);
  EXPECT_LT(placeholder->y1, desk.y1);

  gui->click("laptop");
  EXPECT_EQ(gui->app().selected_computer, "laptop");
  EXPECT_TRUE(gui->has_text("laptop's monitors"));
  EXPECT_TRUE(gui->has_text("Monitor 1: 1920x1080 at (0, 0), primary"));
  EXPECT_TRUE(gui->has_text("Monitor 2: 1280x1024 at (1920, 0)"));
  EXPECT_TRUE(
      gui->has_text("Positions are as that computer's display settings arrange them. The cursor moves to "
                    "the next computer only from an outer edge of the monitors."));

  // This computer can be selected but never removed.
  gui->click("desk");
  EXPECT_TRUE(gui->has_text("desk's monitors"));
  EXPECT_TRUE(gui->has_text("This computer has not connected yet. Its monitors appear here once it does."));
  EXPECT_FALSE(gui->has("Remove 'desk'"));

  gui->click("laptop");
  gui->click("Remove 'laptop'");
  EXPECT_EQ(gui->app().form_server.screens, (std::vector<ScreenPos>{{"desk", 0, 0}}));
  EXPECT_FALSE(gui->app().selected_computer);
  EXPECT_FALSE(gui->has("laptop"));
  EXPECT_FALSE(gui->has_text("laptop's monitors"));
  EXPECT_EQ(gui->app().form_server.trusted_clients, (std::vector<TrustedPeer>{{"laptop", LAPTOP_FP}}));
}

TEST_F(ScreenLayoutFrames, HoveringASquareShowsItsMonitorsAsText) {
  write_data_file("screens.json", LAPTOP_SCREENS);
  auto gui = open_layout();
  struct Case {
    const char* square;
    const char* tooltip;
  } cases[] = {
      {"laptop", "Monitor 1: 1920x1080 at (0, 0), primary\nMonitor 2: 1280x1024 at (1920, 0)"},
      {"desk", "Monitors are shown once this computer has connected."},
  };
  for (const Case& c : cases) {
    const WidgetInfo square = gui->widget(c.square);
    gui->move_to(square.cx(), square.cy());
    gui->frame(30);  // the tooltip's short delay
    EXPECT_TRUE(gui->has_text(c.tooltip)) << c.square << "\n" << gui->items().dump();
  }
}

TEST_F(ScreenLayoutFrames, AddingAComputerByName) {
  auto gui = open_layout();
  EXPECT_TRUE(gui->widget("\uFF0B Add computer").disabled);
  gui->replace_text("##new computer", "laptop");
  EXPECT_TRUE(gui->widget("\uFF0B Add computer").disabled) << "already on the grid";
  gui->replace_text("##new computer", "   ");
  EXPECT_TRUE(gui->widget("\uFF0B Add computer").disabled);

  // Enter adds nothing; the button adds the trimmed name at the first free cell.
  const std::vector<ScreenPos> start = gui->app().form_server.screens;
  gui->replace_text("##new computer", "  tablet ");
  gui->press(ImGuiKey_Enter);
  EXPECT_EQ(gui->app().form_server.screens, start);
  gui->click("\uFF0B Add computer");
  EXPECT_EQ(gui->app().form_server.screens,
            (std::vector<ScreenPos>{{"desk", 0, 0}, {"laptop", 1, 0}, {"tablet", -1, 0}}));
  EXPECT_EQ(gui->app().form_server.trusted_clients, (std::vector<TrustedPeer>{{"laptop", LAPTOP_FP}, {"tablet", ""}}));
  EXPECT_EQ(gui->app().new_computer_name, "");
  EXPECT_FLOAT_EQ(gui->widget("tablet").x1 + 8, gui->widget("desk").x0);
  // Without a fingerprint it cannot connect yet: a warning, not an error.
  EXPECT_FALSE(gui->widget("Save").disabled);
}

// A computer dragged where it touches no other: the page says at once, under the add
// row, that the cursor cannot reach it (so does the Overview); back beside one, the
// warning goes.
TEST_F(ScreenLayoutFrames, AComputerPlacedApartIsSaidToBeOutOfReach) {
  auto gui = open_layout();
  const std::string warning =
      "'laptop' is not joined to this computer by neighbouring squares, so the cursor cannot reach it.";
  // A third computer beside the laptop keeps the layout from having no link at all.
  gui->replace_text("##new computer", "tv");
  gui->click("\uFF0B Add computer");
  gui->drag(centre(gui->widget("tv")), cell_centre(*gui, 2, 0));
  ASSERT_EQ(gui->app().form_server.screens, (std::vector<ScreenPos>{{"desk", 0, 0}, {"laptop", 1, 0}, {"tv", 2, 0}}));
  EXPECT_FALSE(gui->items().any_text_contains("so the cursor cannot reach it"));

  gui->drag(centre(gui->widget("laptop")), cell_centre(*gui, 2, 1));
  ASSERT_EQ(gui->app().form_server.screens, (std::vector<ScreenPos>{{"desk", 0, 0}, {"laptop", 2, 1}, {"tv", 2, 0}}));
  const WidgetInfo* shown = gui->items().find_text(warning);
  ASSERT_NE(shown, nullptr) << gui->items().dump();
  EXPECT_GT(shown->y0, gui->widget("\uFF0B Add computer").y1);
  EXPECT_TRUE(
      gui->has_text("'tv' is not joined to this computer by neighbouring squares, so the cursor cannot "
                    "reach it."));
  gui->click("Overview");
  EXPECT_TRUE(gui->has_text(warning));

  gui->click("Screen layout");
  gui->drag(centre(gui->widget("laptop")), cell_centre(*gui, 1, 0));
  EXPECT_FALSE(gui->items().any_text_contains("so the cursor cannot reach it")) << gui->items().dump();
}

}  // namespace
}  // namespace corvane::settings::testing
