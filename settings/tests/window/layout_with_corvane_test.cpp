// The layout arranged in the settings window with real mouse input (xdotool), and
// what corvane then does with it: the server's configuration says the laptop stands
// on the right; dropping its square onto the server's cell changes nothing; dragging
// it to the empty cell on the left moves it; after Save the server and the client
// run, and the pointer crosses to the laptop over the server's left edge.
#include <gtest/gtest.h>

#include "corvane/core/config.hpp"
#include "harness/rig.hpp"
#include "settings_window.hpp"

namespace corvane::settings::testing {
namespace {
namespace fs = std::filesystem;

TEST(LayoutWithCorvane, ADraggedSquareMovesTheCrossingToItsNewSide) {
  auto why = e2e::program_missing();
  ASSERT_FALSE(why) << *why;
  e2e::Rig rig;  // desk links its right edge to laptop; no grid cells in the file
  const fs::path config = rig.server_dir / "corvane.toml";
  const std::string before = e2e::read_file(config);

  {
    SettingsWindow w(*rig.display_a, rig.root.path() / "settings-home",
                     fake_corvane_path(rig.root.path() / "bin", "not installed"), {"--config", config.string()});
    w.click("Screen layout");
    const WidgetInfo desk = w.wait_widget("desk"), laptop = w.wait_widget("laptop");
    ASSERT_EQ(laptop.x0 - desk.x0, desk.width() + 8) << "the grid built from the link: laptop right of desk";
    const int pitch = static_cast<int>(desk.width() + 8);

    // Onto desk's cell: the square goes back, nothing changes.
    w.drag(static_cast<int>(laptop.cx()), static_cast<int>(laptop.cy()), static_cast<int>(desk.cx()),
           static_cast<int>(desk.cy()));
    const WidgetInfo stayed = w.wait_widget("laptop");
    EXPECT_EQ(stayed.x0, laptop.x0);
    EXPECT_EQ(stayed.y0, laptop.y0);
    EXPECT_FALSE(w.has_text("You have unsaved changes.")) << "the file as loaded counts as saved";

    // Into the empty cell left of desk.
    w.drag(static_cast<int>(laptop.cx()), static_cast<int>(laptop.cy()), static_cast<int>(desk.cx()) - pitch,
           static_cast<int>(desk.cy()));
    ASSERT_TRUE(w.wait_text("You have unsaved changes.")) << w.output();
    const WidgetInfo moved = w.wait_widget("laptop"), desk_now = w.wait_widget("desk");
    EXPECT_EQ(moved.x1 + 8, desk_now.x0);
    EXPECT_EQ(moved.y0, desk_now.y0);
    w.park_pointer();
    w.shot().save(screenshot_dir() / "screen-layout-dragged.png");
    EXPECT_EQ(e2e::read_file(config), before) << "nothing is written before Save";

    w.click("Save");
    const auto saved = wait_config(config, [](const Config& c) { return c.server && !c.server->screens.empty(); });
    ASSERT_TRUE(saved) << w.output();
    EXPECT_EQ(saved->server->screens, (std::vector<ScreenPos>{{"desk", 0, 0}, {"laptop", -1, 0}}));
    EXPECT_EQ(saved->server->links, (std::vector<Link>{{"laptop", Edge::Right, "desk"}}));
    EXPECT_EQ(saved->server->trusted_clients, (std::vector<TrustedPeer>{{"laptop", rig.client_fp}}));
  }

  // corvane follows the saved links: the laptop now stands on the left.
  rig.start_connected();
  const std::size_t from = rig.server_lines();
  // Onto the left edge from just inside crosses; no push follows, since motion made
  // after the server switched would go on to the laptop and move its entry point.
  rig.drive_a->move_to(20, 540);
  rig.drive_a->move_to(0, 540);
  const e2e::Point entry{1919, 540};  // the laptop's right edge, the row mapped across
  rig.expect_server("focus: desk -> laptop at " + corvane::testing::to_string(entry), e2e::Rig::kWait, from);
  rig.expect_client_pointer(entry);
}

}  // namespace
}  // namespace corvane::settings::testing
