/*
 * Exercises the functions behind the screen layout page without drawing anything. A typed name is
 * first judged as addable or not, then adding it gives it a cell and a trust row and clears the
 * input; removal works on the selected name and clears the selection. The functions change the
 * form fields passed to them, so the tests build a form, call one function and compare the fields
 * afterwards. Shortening of names to a width and the text of the monitor card are checked as plain
 * results.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/proto/utf8.hpp"
#include "layout/canvas_geometry.hpp"
#include "layout/computer_list.hpp"
#include "layout/text_fit.hpp"
#include "printers.hpp"
#include "server_form.hpp"
#include "state/settings_app.hpp"

namespace corvane::settings {
namespace {

using test::server_form;

// Every cell of the 7 by 5 area taken.
std::vector<ScreenPos> full_grid() {
  // The size before each insertion numbers the names, pc0 to pc34, so no two cells share one.
  std::vector<ScreenPos> grid;
  for (int y = -2; y <= 2; ++y)
    for (int x = -3; x <= 3; ++x) grid.push_back({"pc" + std::to_string(grid.size()), x, y});
  return grid;
}

TEST(ScreenLayoutPage, AddButtonNeedsANewNonBlankName) {
  // Blank covers more than ASCII: the row mixing a space, a tab and a three-byte UTF-8 character
  // must also give no name.
  struct Case {
    std::string typed;
    std::optional<std::string> added;
  } cases[] = {
      {"", std::nullopt},     {" \t\xE3\x80\x80", std::nullopt},
      {"desk", std::nullopt}, {"  desk ", std::nullopt},  // compared without the spaces
      {"laptop", "laptop"},   {"  laptop\t", "laptop"},
      {"Laptop", "Laptop"},  // another letter case is another name
  };
  for (const auto& c : cases) {
    // The grid name "laptop " ends in a space and does not stop "laptop" from being added: only
    // the typed text is trimmed, and the names on the grid are compared as they stand.
    auto app = server_form({{"desk", 0, 0}, {"laptop ", 2, 0}});
    app.new_computer_name = c.typed;
    EXPECT_EQ(computer_to_add(app.new_computer_name, app.form_server.screens), c.added) << '"' << c.typed << '"';
  }
}

TEST(ScreenLayoutPage, AddingPlacesTheComputerAtTheFirstFreeCellWithAnEmptyTrustRow) {
  // The trust row desk-old already exists to show that new rows are appended and existing ones
  // left alone.
  auto app = server_form({{"desk", 0, 0}}, {{"desk-old", "ab"}});
  app.new_computer_name = " laptop ";
  ASSERT_TRUE(add_computer(app.new_computer_name, app.form_server));
  // With only (0, 0) taken, the first free cell is (1, 0), and the stored name has lost its
  // surrounding spaces.
  EXPECT_EQ(app.form_server.screens, (std::vector<ScreenPos>{{"desk", 0, 0}, {"laptop", 1, 0}}));
  EXPECT_EQ(app.form_server.trusted_clients, (std::vector<TrustedPeer>{{"desk-old", "ab"}, {"laptop", ""}}));
  EXPECT_EQ(app.new_computer_name, "");

  // A name that already has a trusted row gets only its cell.
  app.form_server.trusted_clients.push_back({"tablet", "cd"});
  app.new_computer_name = "tablet";
  ASSERT_TRUE(add_computer(app.new_computer_name, app.form_server));
  EXPECT_EQ(app.form_server.screens.back(), (ScreenPos{"tablet", -1, 0}));
  // Still desk-old, laptop and tablet: a second tablet row would leave two fingerprints for one
  // name.
  EXPECT_EQ(app.form_server.trusted_clients.size(), 3u);
  EXPECT_EQ(app.form_server.trusted_clients.back(), (TrustedPeer{"tablet", "cd"}));

  // Blank: nothing happens.
  auto before = app.form_server;
  app.new_computer_name = "  ";
  EXPECT_FALSE(add_computer(app.new_computer_name, app.form_server));
  EXPECT_EQ(app.form_server, before);
  // The input is cleared only when a computer was added, so even the two spaces stay.
  EXPECT_EQ(app.new_computer_name, "  ");
}

TEST(ScreenLayoutPage, OnAFullGridTheComputerGoesNextToItAndTheCanvasGrows) {
  auto app = server_form(full_grid());
  app.new_computer_name = "laptop";
  EXPECT_TRUE(computer_to_add(app.new_computer_name, app.form_server.screens));
  // No refusal means the add can go ahead, although the 7 by 5 area itself has no room.
  EXPECT_FALSE(add_computer_refusal(app.new_computer_name, app.form_server.screens));
  ASSERT_TRUE(add_computer(app.new_computer_name, app.form_server));
  // Column 3 is the last of the area, so (4, 0) is the first cell to its right.
  EXPECT_EQ(app.form_server.screens.back(), (ScreenPos{"laptop", 4, 0}));
  EXPECT_EQ(app.new_computer_name, "");
  // The ring around the area, nearer rows first, right before left.
  EXPECT_EQ(free_cell_beyond(app.form_server.screens), (std::pair<std::int32_t, std::int32_t>{-4, 0}));
  // The search covers only cells outside the area, so it answers (4, 0) even for an empty list,
  // where (0, 0) is free too.
  EXPECT_EQ(free_cell_beyond({}), (std::pair<std::int32_t, std::int32_t>{4, 0}));
}

TEST(ScreenLayoutPage, WhenNoCellIsLeftTheButtonSaysWhyAndTheNameStays) {
  std::vector<ScreenPos> everywhere;
  // Both ends are included, so this takes every cell the canvas can reach, and the search beyond
  // the area finds nothing either.
  for (int y = -CANVAS_REACH_ROWS; y <= CANVAS_REACH_ROWS; ++y)
    for (int x = -CANVAS_REACH_COLUMNS; x <= CANVAS_REACH_COLUMNS; ++x)
      everywhere.push_back({"pc" + std::to_string(everywhere.size()), x, y});
  auto app = server_form(everywhere);
  app.new_computer_name = "laptop";
  // A failed add must leave the cells and the trust rows as they were, so the whole form section
  // is compared with this copy.
  auto before = app.form_server;
  EXPECT_EQ(add_computer_refusal(app.new_computer_name, app.form_server.screens),
            "The layout has no free cell left. Remove a computer to add another.");
  EXPECT_FALSE(add_computer(app.new_computer_name, app.form_server));
  EXPECT_EQ(app.form_server, before);
  EXPECT_EQ(app.new_computer_name, "laptop");
  app.new_computer_name = "";
  EXPECT_FALSE(add_computer_refusal(app.new_computer_name, app.form_server.screens))
      << "nothing to add, nothing to say";
}

TEST(ScreenLayoutPage, NamesAreShortenedWithAnEllipsisAtWholeCharacters) {
  // Each character counts as width 1 whatever its bytes, so a cut in the middle of a UTF-8
  // sequence would show up in the results.
  const auto measure = [](std::string_view s) {
    float n = 0;
    for (std::size_t i = 0; i < s.size(); i += utf8::decode(s, i).length) n += 1;
    return n;
  };
  // The ellipsis takes part of the width: at 5, laptop keeps four letters plus the ellipsis. At
  // 0.5 not even the ellipsis fits, yet it is shown alone so that a name never vanishes, while an
  // empty name stays empty.
  struct Case {
    std::string text;
    float width;
    std::string shown;
  } cases[] = {
      {"laptop", 6, "laptop"},
      {"laptop", 5, "lapt\u2026"},
      {"\u30CE\u30FC\u30C8\u30D1\u30BD\u30B3\u30F3", 4, "\u30CE\u30FC\u30C8\u2026"},
      {"ab", 0.5f, "\u2026"},
      {"", 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(shorten_to_width(c.text, c.width, measure), c.shown) << c.text;
}

TEST(ScreenLayoutPage, RemoveTakesEveryCellOfTheSelectedComputerButNeverThisOne) {
  auto app = server_form({{"desk", 0, 0}, {"laptop", 1, 0}, {"tablet", 0, 1}, {"laptop", -1, 0}}, {{"laptop", "ab"}});
  EXPECT_FALSE(removable_computer(app.selected_computer, app.form_name)) << "nothing selected";
  app.selected_computer = "desk";
  EXPECT_FALSE(removable_computer(app.selected_computer, app.form_name)) << "this computer";
  // Calling the removal for this computer does nothing, so the rule holds even if a caller skips
  // the check, and the selection stays.
  remove_selected_computer(app.selected_computer, app.form_name, app.form_server.screens);
  EXPECT_EQ(app.form_server.screens.size(), 4u);
  EXPECT_EQ(app.selected_computer, "desk");

  app.selected_computer = "laptop";
  app.dragged_computer = "laptop";
  ASSERT_EQ(removable_computer(app.selected_computer, app.form_name), "laptop");
  EXPECT_EQ(remove_button_label("laptop"), "Remove 'laptop'");
  remove_selected_computer(app.selected_computer, app.form_name, app.form_server.screens);
  // Both laptop cells go in one call, and the others keep their order.
  EXPECT_EQ(app.form_server.screens, (std::vector<ScreenPos>{{"desk", 0, 0}, {"tablet", 0, 1}}));
  EXPECT_FALSE(app.selected_computer);
  // The removal is not given the drag state, so ending a drag of a removed computer is left to
  // other code.
  EXPECT_EQ(app.dragged_computer, "laptop");
  // The trust row outlives the cell, so the fingerprint is still there if laptop is added again.
  EXPECT_EQ(app.form_server.trusted_clients, (std::vector<TrustedPeer>{{"laptop", "ab"}}));

  // This computer renamed on the General tab: its old square is another computer now.
  app.form_name = "desk2";
  // The comparison is with the name now in the form, desk2, so desk has become removable.
  app.selected_computer = "desk";
  remove_selected_computer(app.selected_computer, app.form_name, app.form_server.screens);
  EXPECT_EQ(app.form_server.screens, (std::vector<ScreenPos>{{"tablet", 0, 1}}));
}

TEST(ScreenLayoutPage, MonitorCardShowsWhatTheComputerLastReported) {
  const Monitor wide{"DP-1", {0, 0, 1920, 1080}, true}, side{"DP-2", {-1280, 0, 1280, 1024}, false};
  const std::string waiting = "This computer has not connected yet. Its monitors appear here once it does.";

  // The arguments are the computer shown, the name of this computer, and its last report, with
  // null meaning there is none.
  auto none = monitor_card("laptop", "desk", nullptr);
  EXPECT_EQ(none.heading, "laptop's monitors");
  EXPECT_TRUE(none.monitors.empty());
  EXPECT_TRUE(none.lines.empty());
  EXPECT_EQ(none.note, waiting);
  // Connected but without a monitor list gives the same note as no report at all.
  MachineScreens empty{true, {}};
  EXPECT_EQ(monitor_card("laptop", "desk", &empty).note, waiting);

  MachineScreens connected{true, {wide, side}};
  auto card = monitor_card("laptop", "desk", &connected);
  EXPECT_EQ(card.monitors, connected.monitors);
  // Numbering starts at 1, only the primary monitor is marked, and a negative position is printed
  // as reported.
  EXPECT_EQ(card.lines, (std::vector<std::string>{"Monitor 1: 1920x1080 at (0, 0), primary",
                                                  "Monitor 2: 1280x1024 at (-1280, 0)"}));
  EXPECT_EQ(card.note,
            "Positions are as that computer's display settings arrange them. The cursor moves to the next computer "
            "only from an outer edge of the monitors.");
  EXPECT_EQ(card.colours, (MonitorColours{{0x0F, 0x17, 0x2A}, {0xFF, 0xFF, 0xFF}}));

  MachineScreens gone{false, {wide}};
  // A lost connection keeps the last monitors and changes the note. Both names are desk here,
  // which selects the colours for this computer, and only the first of the pair differs.
  auto own = monitor_card("desk", "desk", &gone);
  EXPECT_EQ(own.note, "Not connected now. This is the arrangement it last reported.");
  EXPECT_EQ(own.colours, (MonitorColours{{0x63, 0x66, 0xF1}, {0xFF, 0xFF, 0xFF}}));
}

}  // namespace
}  // namespace corvane::settings
