// The window shell frame by frame: the logo, job results taken on any page, the
// bottom bar's rows, the highlights of the navigation and of the Settings tabs, the
// Overview's computers card, the General tab's log level, the clipboard size field
// and the About section, with the colours the draw data paints.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "../scoped_env.hpp"
#include "corvane/core/version.hpp"
#include "corvane/testing/eventually.hpp"
#include "gui/colors.hpp"
#include "gui/widgets.hpp"
#include "gui_fixture.hpp"
#include "pages/about_section.hpp"

namespace corvane::settings::testing {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ShellFrames : public GuiFixture {};

// The first text of the last frame with exactly this label, in layout order.
const WidgetInfo* first_text(const GuiHarness& gui, std::string_view label) {
  for (const WidgetInfo& w : gui.items().items()) {
    if (w.kind == WidgetInfo::Kind::Text && w.label == label) return &w;
  }
  return nullptr;
}

// The colour at the right end of a widget's rectangle, clear of its text.
std::optional<ImU32> fill_of(const GuiHarness& gui, const WidgetInfo& w) {
  return gui.colour_at(ImVec2(w.x1 - 6, w.cy()));
}

TEST_F(ShellFrames, ALogoThatCannotBeMadeIsTriedAgainEveryFrame) {
  int tries = 0;
  host.make_texture = [&tries](const RgbaImage&) {
    ++tries;
    return std::optional<std::uint32_t>();
  };
  auto gui = open();
  const int after_open = tries;
  EXPECT_GE(after_open, 1);
  gui->frame(3);
  EXPECT_EQ(tries, after_open + 3);
  EXPECT_FALSE(gui->app().logo_texture);

  // The brand row without the logo: name and tagline 10 points into the panel.
  const WidgetInfo* name = first_text(*gui, "Corvane");
  const WidgetInfo* tagline = first_text(*gui, "Keyboard and mouse sharing");
  ASSERT_TRUE(name && tagline) << gui->items().dump();
  EXPECT_FLOAT_EQ(name->x0, 10 + 10);
  EXPECT_FLOAT_EQ(tagline->x0, 10 + 10);
  EXPECT_LT(name->y1, tagline->y1);
  gui->click("Pairing");
  EXPECT_EQ(gui->app().page, Page::Pairing);

  // Once a texture can be made, the logo stands before the name and is not made again.
  Host makes_textures = host;
  makes_textures.make_texture = nullptr;  // the harness's own texture maker
  GuiHarness with_logo(load_app_state(paths, env), makes_textures, ImVec2(1120, 740));
  with_logo.frame(2);
  EXPECT_TRUE(with_logo.app().logo_texture);
  EXPECT_GE(first_text(with_logo, "Corvane")->x0, 10 + 10 + 32);
}

TEST_F(ShellFrames, AProbeResultIsTakenOnAnyPageAndWaitsForThePairingPage) {
  auto gui = open();
  gui->click("Clipboard & files");
  auto slot = std::make_shared<JobSlot<ProbeResult>>();
  gui->app().probe_job = slot;
  gui->frame();
  EXPECT_TRUE(gui->app().probe_job) << "still running";
  EXPECT_FALSE(gui->app().probe_result);

  slot->store(ProbeResult(std::string(64, 'c')));
  gui->frame();
  EXPECT_FALSE(gui->app().probe_job);
  EXPECT_EQ(gui->app().probe_result, ProbeResult(std::string(64, 'c')));
  EXPECT_EQ(gui->app().page, Page::ClipboardFiles);
  gui->click("Settings");
  EXPECT_EQ(gui->app().probe_result, ProbeResult(std::string(64, 'c')));
}

// A saved file with two errors: both lines in the bar, nothing on the row's left, and
// neither "Save" nor "Revert" can be used; once edited, a save repeats the errors
// under them and writes nothing.
TEST_F(ShellFrames, TwoErrorsInTheSavedFileAreListedAboveTheRow) {
  const std::string toml =
      "name = \"desk\"\n[server]\n"
      "[[server.screens]]\nname = \"desk\"\nx = 0\ny = 0\n"
      "[[server.screens]]\nname = \"pc\"\nx = 1\ny = 0\n"
      "[[server.screens]]\nname = \"pc\"\nx = 2\ny = 0\n"
      "[[server.trusted_clients]]\nname = \"pc\"\nfingerprint = \"xyz\"\n";
  write_config(toml);
  auto gui = open();
  const char* const DUPLICATE = "\u26A0  Two computers in the layout have the same name.";
  const char* const BAD = "\u26A0  The fingerprint for 'pc' is not 64 hex characters.";
  {
    const WidgetInfo* duplicate = gui->items().find_text(DUPLICATE);
    const WidgetInfo* bad = gui->items().find_text(BAD);
    ASSERT_TRUE(duplicate && bad) << gui->items().dump();
    EXPECT_LT(duplicate->y1, bad->y1);
    const WidgetInfo save = gui->widget("Save");
    EXPECT_LT(bad->y1, save.y0);
    EXPECT_TRUE(save.disabled);
    EXPECT_TRUE(gui->widget("Revert").disabled);
    EXPECT_FALSE(gui->has("Dismiss"));
    for (const WidgetInfo& w : gui->items().items()) {
      const bool on_row =
          w.kind == WidgetInfo::Kind::Text && w.visible && w.x0 >= 220 && w.cy() > save.y0 && w.cy() < save.y1;
      EXPECT_FALSE(on_row) << "text on the bar's row: " << w.label;
    }
  }

  gui->click("Settings");
  gui->replace_text("##Listen on", "0.0.0.0:24851");
  EXPECT_TRUE(gui->has_text("You have unsaved changes."));
  gui->click("Save");
  ASSERT_TRUE(gui->app().status_message);
  EXPECT_FALSE(gui->app().status_message->ok);
  const std::string joined =
      "Two computers in the layout have the same name. The fingerprint for 'pc' is not 64 hex characters.";
  const WidgetInfo* message = gui->items().find_text(joined);
  const WidgetInfo* bad = gui->items().find_text(BAD);
  ASSERT_TRUE(message && bad) << gui->items().dump();
  EXPECT_GT(message->y0, bad->y1);
  EXPECT_FALSE(gui->has_text("You have unsaved changes."));
  EXPECT_EQ(read_whole_file(paths.config_file).value_or(""), toml);
}

TEST_F(ShellFrames, NoEntryIsHighlightedForAPageTheNavigationDoesNotList) {
  auto gui = open();
  gui->click("Screen layout");
  gui->move_to(700, 20);  // off the navigation
  EXPECT_EQ(fill_of(*gui, gui->widget("Screen layout")), color::accent);
  EXPECT_EQ(fill_of(*gui, gui->widget("Pairing")), color::navigation);

  gui->app().is_server = false;  // the role changes while the page is shown
  gui->frame();
  EXPECT_FALSE(gui->has("Screen layout"));
  for (const char* entry : {"Overview", "Pairing", "Clipboard & files", "Documentation", "Settings"}) {
    EXPECT_EQ(fill_of(*gui, gui->widget(entry)), color::navigation) << entry;
  }
  const WidgetInfo pairing = gui->widget("Pairing");
  gui->move_to(pairing.cx(), pairing.cy());
  EXPECT_EQ(fill_of(*gui, gui->widget("Pairing")), color::nav_hover);
}

TEST_F(ShellFrames, TheCurrentSettingsTabKeepsItsFillWhileHovered) {
  auto gui = open();
  gui->click("Settings");
  const WidgetInfo general = gui->widget("General");
  gui->move_to(general.cx(), general.cy());
  EXPECT_EQ(fill_of(*gui, gui->widget("General")), color::accent_tint);
  const WidgetInfo updates = gui->widget("Updates");
  gui->move_to(updates.cx(), updates.cy());
  EXPECT_EQ(fill_of(*gui, gui->widget("Updates")), color::faint);
  EXPECT_EQ(fill_of(*gui, gui->widget("General")), color::accent_tint);
  gui->move_to(700, 20);
  EXPECT_EQ(fill_of(*gui, gui->widget("Updates")), color::page);
}

// "Save" is the bar's primary button: the darker accent only while it can be used and
// the pointer is on it; disabled, it neither darkens nor saves.
TEST_F(ShellFrames, ThePrimaryButtonDarkensOnlyWhileEnabledAndHovered) {
  auto gui = open();
  const auto inside_edge = [&](const WidgetInfo& w) { return gui->colour_at(ImVec2(w.x0 + 6, w.cy())); };
  gui->move_to(700, 20);
  EXPECT_EQ(inside_edge(gui->widget("Save")), color::accent);
  const WidgetInfo save = gui->widget("Save");
  gui->move_to(save.cx(), save.cy());
  EXPECT_EQ(inside_edge(gui->widget("Save")), color::accent_hover);

  gui->click("Save");
  ASSERT_TRUE(gui->app().status_message && gui->app().status_message->ok);
  fs::remove(paths.config_file);
  const WidgetInfo disabled = gui->widget("Save");
  ASSERT_TRUE(disabled.disabled);
  gui->move_to(disabled.cx(), disabled.cy());
  EXPECT_NE(inside_edge(gui->widget("Save")), color::accent_hover);
  gui->click("Save");
  EXPECT_FALSE(fs::exists(paths.config_file)) << "a disabled Save writes nothing";
}

TEST_F(ShellFrames, BuildingBlocksOnTheirOwn) {
  GuiHarness gui(SettingsApp{}, host, ImVec2(800, 400));
  bool clicked = false;
  float line = 0;
  const auto draw = [&] {
    line = ImGui::GetTextLineHeight();
    ui::status_dot_label(color::success, "");
    ui::key_value_row("OS", "Debian GNU/Linux 12");
    ui::key_value_row("A longer key", "x86_64");
    clicked |= ui::primary_button(false, "Go");
  };
  gui.frame_of(draw);
  gui.frame_of(draw);

  // A dot without text: the circle is painted in its colour.
  EXPECT_EQ(gui.colour_at(ImVec2(16 + 5, 16 + line / 2)), color::success);

  // Values start at one position whatever the key's length.
  const WidgetInfo* debian = gui.items().find_text("Debian GNU/Linux 12");
  const WidgetInfo* arch = gui.items().find_text("x86_64");
  ASSERT_TRUE(debian && arch) << gui.items().dump();
  EXPECT_FLOAT_EQ(debian->x0, 16 + 180);
  EXPECT_FLOAT_EQ(arch->x0, debian->x0);

  // A disabled primary button: no darker accent under the pointer, and no click.
  const WidgetInfo go = gui.widget("Go");
  EXPECT_TRUE(go.disabled);
  ImGui::GetIO().AddMousePosEvent(go.cx(), go.cy());
  gui.frame_of(draw);
  EXPECT_NE(gui.colour_at(ImVec2(go.x0 + 6, go.cy())), color::accent_hover);
  ImGui::GetIO().AddMouseButtonEvent(ImGuiMouseButton_Left, true);
  gui.frame_of(draw);
  ImGui::GetIO().AddMouseButtonEvent(ImGuiMouseButton_Left, false);
  gui.frame_of(draw);
  gui.frame_of(draw);
  EXPECT_FALSE(clicked);
}

TEST_F(ShellFrames, AServerAloneIsOfferedTheScreenLayout) {
  auto gui = open();
  EXPECT_TRUE(gui->has_text("No clients yet. Add them on the Screen layout page."));
  gui->click("Open screen layout");
  EXPECT_EQ(gui->app().page, Page::ScreenLayout);
}

TEST_F(ShellFrames, AClientWithoutAServerAddressShowsNotSet) {
  write_config("name = \"laptop\"\n[client]\nserver = \"\"\n");
  auto gui = open();
  EXPECT_TRUE(gui->has_text("This computer is controlled by the server's keyboard and mouse."));
  const WidgetInfo* heading = gui->items().find_text("Server");
  const WidgetInfo* address = gui->items().find_text("not set");
  const WidgetInfo* state = gui->items().find_text("Not connected");
  ASSERT_TRUE(heading && address && state) << gui->items().dump();
  EXPECT_LT(heading->y1, address->y1);
  EXPECT_NEAR(address->cy(), state->cy(), 3);

  // The General tab of a client: the server address instead of the listen address, no lock key.
  gui->click("Settings");
  EXPECT_TRUE(gui->has_text("Server address"));
  EXPECT_FALSE(gui->has_text("Listen on"));
  EXPECT_FALSE(gui->has_text("Lock key"));
}

TEST_F(ShellFrames, ATraceLevelIsKeptUntilAnEntryIsPicked) {
  write_config("name = \"desk\"\n[server]\n[log]\nlevel = \"trace\"\n");
  auto gui = open();
  gui->click("Settings");
  gui->click("##loglevel");
  EXPECT_TRUE(gui->widget("Detailed (for troubleshooting)").checked);
  EXPECT_FALSE(gui->widget("Normal").checked);
  EXPECT_EQ(gui->app().config.log.level, "trace");
  EXPECT_FALSE(gui->has("Save"));
  gui->click("Detailed (for troubleshooting)");
  EXPECT_EQ(gui->app().config.log.level, "debug");
  EXPECT_TRUE(gui->has("Save"));
}

TEST_F(ShellFrames, TheClipboardPageKeepsWhatItDoesNotChange) {
  write_config("name = \"desk\"\n[server]\n[clipboard]\nmax_bytes = 100\n");
  auto gui = open();
  gui->click("Clipboard & files");
  gui->frame(3);
  EXPECT_EQ(gui->app().config.clipboard.max_bytes, 100u) << "shown as 1 MB, kept until the field is changed";
  EXPECT_FALSE(gui->has("Save"));

  gui->click("Share the clipboard (text and images) with the other computers");
  EXPECT_TRUE(gui->has("Save"));
  gui->click("Share the clipboard (text and images) with the other computers");
  EXPECT_FALSE(gui->has("Save")) << "off and on again is what was saved";
  EXPECT_TRUE(gui->app().config.clipboard.enabled);
}

TEST_F(ShellFrames, OnAWideWindowPagesStay980PointsWide) {
  auto gui = open(ImVec2(1600, 900));
  const WidgetInfo* heading = gui->items().find_text("Log");
  ASSERT_TRUE(heading) << gui->items().dump();
  const float left = heading->x0 - 16;
  const float right = gui->widget("Refresh").x1 + 16;
  EXPECT_FLOAT_EQ(left, 220 + 28);
  EXPECT_NEAR(right - left, 980, 1.0f);
}

TEST_F(ShellFrames, TheAboutSectionShowsTheVersionAndALinkOpensOncePerClick) {
  const fs::path opened = dir.path() / "opened";
  write_script(dir.path() / "desktop" / "xdg-open", "printf '%s\\n' \"$1\" >> '" + opened.string() + "'");
  ScopedEnv scoped;
  scoped.set("PATH", (dir.path() / "desktop").string() + ":/usr/bin:/bin");
  const auto lines = [&](std::size_t n) {
    std::string text;
    corvane::testing::eventually(
        [&] {
          text = read_whole_file(opened).value_or("");
          return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= n;
        },
        10s);
    return text;
  };

  auto gui = open(ImVec2(1120, 2400));  // the whole General tab in view
  gui->click("Settings");
  const float tabs_end = gui->widget("General").x1;
  bool about = false;
  for (const WidgetInfo& w : gui->items().items()) {
    if (w.kind == WidgetInfo::Kind::Text && w.label == "Corvane " + std::string(APP_VERSION) && w.x0 > tabs_end)
      about = true;
  }
  EXPECT_TRUE(about) << gui->items().dump();
  EXPECT_TRUE(
      gui->has_text("Corvane is built with the open-source components listed below, each used under its own license."));
  EXPECT_TRUE(gui->has_text("Third-party software"));

  const std::string url(components().front().url);
  gui->click(url);
  EXPECT_EQ(lines(1), url + "\n");
  gui->click(url);
  EXPECT_EQ(lines(2), url + "\n" + url + "\n");
  EXPECT_EQ(gui->app().page, Page::Settings);
  EXPECT_EQ(gui->app().settings_tab, SettingsTab::General);
  EXPECT_FALSE(gui->app().status_message);
}

}  // namespace
}  // namespace corvane::settings::testing
