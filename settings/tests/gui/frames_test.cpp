// The window's content driven frame by frame with scripted mouse and keyboard input:
// clicks by label, typed text, and the state and files that result.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>

#include "corvane/core/config.hpp"
#include "corvane/host/run_mark.hpp"
#include "document/error_snippet.hpp"
#include "gui/widgets.hpp"
#include "gui_fixture.hpp"
#include "pages/overview_page.hpp"

namespace corvane::settings::testing {
namespace {
namespace fs = std::filesystem;

const std::string FP_LAPTOP(64, 'a');
// The Linux Overview's words as they read on the screen.
const char* const RUN_STOPPED_SHOWN = "Corvane is not running. Start it with corvane run.";
const char* const RUN_NOTE_SHOWN =
    "The Corvane service is a Windows feature. Here Corvane reads its configuration when corvane run starts: after "
    "saving a change, stop corvane run and start it again.";

class Frames : public GuiFixture {};

TEST_F(Frames, DismissIsOfferedOnlyWhenNothingIsUnsaved) {
  auto gui = open();
  // First start: nothing saved yet, so the form counts as unsaved.
  EXPECT_TRUE(gui->has_text("You have unsaved changes."));
  EXPECT_FALSE(gui->widget("Save").disabled);
  EXPECT_FALSE(gui->widget("Revert").disabled);
  EXPECT_FALSE(gui->has("Dismiss"));

  gui->click("Save");
  EXPECT_EQ(saved_config().name, "desk");
  EXPECT_TRUE(gui->has_text("Saved. Click Restart Corvane on the Overview page to apply it."));
  EXPECT_TRUE(gui->widget("Save").disabled);
  EXPECT_TRUE(gui->widget("Revert").disabled);
  EXPECT_TRUE(gui->has("Dismiss"));

  // An edit hides "Dismiss", and "Saved." goes with it: the changes are unsaved.
  gui->click("Settings");
  gui->replace_text("##Name", "desk-2");
  EXPECT_EQ(gui->app().form_name, "desk-2");
  EXPECT_FALSE(gui->has("Dismiss"));
  EXPECT_FALSE(gui->has_text("Saved. Click Restart Corvane on the Overview page to apply it."));
  EXPECT_TRUE(gui->has_text("You have unsaved changes."));

  // Revert loads the saved file again: nothing unsaved, no message, no bar.
  gui->click("Revert");
  EXPECT_EQ(gui->app().form_name, "desk");
  EXPECT_EQ(gui->app().page, Page::Overview);
  EXPECT_FALSE(gui->has("Save"));

  gui->click("Settings");
  gui->replace_text("##Name", "desk-3");
  gui->click("Save");
  EXPECT_EQ(saved_config().name, "desk-3");
  gui->click("Dismiss");
  EXPECT_FALSE(gui->app().status_message);
  EXPECT_FALSE(gui->has("Save"));
  EXPECT_FALSE(gui->has("Dismiss"));
}

TEST_F(Frames, SaveWithErrorsWritesNothingAndShowsThem) {
  auto gui = open();
  gui->click("Settings");
  gui->click("Client: be controlled from another computer");
  gui->replace_text("##Name", "   ");
  EXPECT_TRUE(gui->has_text("\u26A0  This computer needs a name (Settings \u203A General)."));
  EXPECT_TRUE(gui->has_text("\u26A0  Enter the server's address (Settings \u203A General)."));
  gui->click("Save");
  EXPECT_FALSE(fs::exists(paths.config_file));
  EXPECT_TRUE(
      gui->has_text("This computer needs a name (Settings \u203A General). Enter the server's address "
                    "(Settings \u203A General)."));
}

TEST_F(Frames, AnEditedClientConfigurationIsSavedWithItsValues) {
  auto gui = open();
  gui->click("Settings");
  gui->click("Client: be controlled from another computer");
  EXPECT_FALSE(gui->has("##lock"));  // no lock key for a client
  gui->replace_text("##Name", "laptop");
  gui->replace_text("##Server address", "192.168.1.10:24850");
  gui->click("##loglevel");
  gui->click("Detailed (for troubleshooting)");
  gui->click("Clipboard & files");
  gui->click("Share the clipboard (text and images) with the other computers");
  gui->replace_text("##downloads", "  /srv/inbox  ");
  gui->click("Save");

  const Config c = saved_config();
  EXPECT_EQ(c.name, "laptop");
  EXPECT_FALSE(c.server);
  ASSERT_TRUE(c.client);
  EXPECT_EQ(c.client->server, "192.168.1.10:24850");
  EXPECT_FALSE(c.client->server_fingerprint);
  EXPECT_EQ(c.log.level, "debug");
  EXPECT_FALSE(c.clipboard.enabled);
  EXPECT_EQ(c.files.download_dir, "/srv/inbox");
  EXPECT_EQ(c, gui->app().config);
}

TEST_F(Frames, AnEditedServerConfigurationIsSavedWithItsValues) {
  write_config(
      "name = \"desk\"\n[server]\nlisten = \"0.0.0.0:24850\"\n"
      "[[server.screens]]\nname = \"desk\"\nx = 0\ny = 0\n"
      "[[server.screens]]\nname = \"laptop\"\nx = 1\ny = 0\n"
      "[[server.trusted_clients]]\nname = \"laptop\"\nfingerprint = \"" +
      FP_LAPTOP + "\"\n");
  auto gui = open();
  EXPECT_FALSE(gui->has("Save"));  // a loaded file counts as saved
  gui->click("Settings");
  gui->replace_text("##Listen on", "127.0.0.1:24998");
  gui->replace_text("##Name", "office");  // the layout square follows the name
  gui->click("##lock");
  gui->click("F12");
  gui->click("Clipboard & files");
  gui->ctrl_click("##maxmb");
  gui->press(ImGuiKey_Backspace);  // the text input starts with all selected
  gui->type("32");
  gui->press(ImGuiKey_Enter);
  gui->click("Receive files from the other computers");
  gui->click("Save");

  const Config c = saved_config();
  EXPECT_EQ(c.name, "office");
  ASSERT_TRUE(c.server);
  EXPECT_FALSE(c.client);
  EXPECT_EQ(c.server->listen, "127.0.0.1:24998");
  EXPECT_EQ(c.server->lock_key, 69);
  EXPECT_EQ(c.server->screens, (std::vector<ScreenPos>{{"office", 0, 0}, {"laptop", 1, 0}}));
  EXPECT_EQ(c.server->links, (std::vector<Link>{{"office", Edge::Right, "laptop"}}));
  EXPECT_EQ(c.server->trusted_clients, (std::vector<TrustedPeer>{{"laptop", FP_LAPTOP}}));
  EXPECT_EQ(c.clipboard.max_bytes, 33554432u);
  EXPECT_FALSE(c.files.enabled);
  EXPECT_EQ(c.log.level, "info");
}

TEST_F(Frames, SettingsContentWidthFollowsTheWindow) {
  struct Case {
    float window;
    float content;
  };
  for (const Case& c : {Case{860, 342}, Case{1120, 602}, Case{1600, 754}}) {
    SCOPED_TRACE(c.window);
    auto gui = open(ImVec2(c.window, 1400));  // tall enough to show the whole tab
    gui->click("Settings");
    // The cards span the tab content: from "This computer" (16 in) to "Open folder" (16 from the edge).
    const float left = gui->items().find_text("This computer")->x0 - 16;
    const float right = gui->widget("Open folder").x1 + 16;
    EXPECT_NEAR(right - left, c.content, 1.0f);
    EXPECT_NEAR(left - gui->widget("General").x0, 196 + 22, 1.0f);
  }
}

TEST_F(Frames, NavigationFollowsTheRoleAndSwitchesPages) {
  auto gui = open();
  struct Entry {
    const char* label;
    Page page;
  };
  for (const Entry& e : {Entry{"Screen layout", Page::ScreenLayout}, Entry{"Pairing", Page::Pairing},
                         Entry{"Clipboard & files", Page::ClipboardFiles}, Entry{"Documentation", Page::Documentation},
                         Entry{"Settings", Page::Settings}, Entry{"Overview", Page::Overview}}) {
    gui->click(e.label);
    EXPECT_EQ(gui->app().page, e.page) << e.label;
    EXPECT_TRUE(gui->items().find_text(e.label == std::string("Clipboard & files") ? "Clipboard & files" : e.label) ||
                e.page == Page::Overview)
        << gui->items().dump();
  }
  EXPECT_TRUE(gui->has("Screen layout"));
  gui->click("Settings");
  gui->click("Client: be controlled from another computer");
  EXPECT_FALSE(gui->has("Screen layout"));
  gui->click("Server: share this computer's keyboard and mouse");
  EXPECT_TRUE(gui->has("Screen layout"));
}

TEST_F(Frames, OverviewShowsTheServiceStateAndRunsTheServiceButtons) {
  set_service_state("Running");
  auto gui = open();
  EXPECT_TRUE(gui->has_text("Corvane service is running"));
  EXPECT_TRUE(gui->has_text("Version 1.0.2602  \u00B7  Server  \u00B7  Service running"));
  EXPECT_TRUE(gui->has("Restart"));
  EXPECT_TRUE(gui->has("Stop"));
  EXPECT_FALSE(gui->has("Start"));
  EXPECT_LT(gui->widget("Stop").x0, gui->widget("Restart").x0);  // laid out from the right edge

  gui->click("Restart");
  EXPECT_NE(corvane_calls().find("service restart\n"), std::string::npos) << corvane_calls();
  EXPECT_TRUE(gui->has_text("Service restarted."));

  set_service_state("not installed");
  gui->click("Refresh");
  EXPECT_TRUE(gui->has_text("Corvane service: not installed"));
  EXPECT_TRUE(gui->has("Install service"));
  EXPECT_FALSE(gui->has("Restart"));
  EXPECT_TRUE(gui->has_text("Version 1.0.2602  \u00B7  Server  \u00B7  Service stopped"));
}

// Without the Windows service (Linux): whether corvane runs instead of the service's
// state, no button that could only fail, `corvane service status` never run, no
// "Service stopped", and the saved message says how the change takes effect.
TEST_F(Frames, WithoutTheWindowsServiceTheOverviewSaysHowCorvaneRuns) {
  env.windows_service = false;
  host.load_environment = env;
  write_config("name = \"desk\"\n[server]\n");
  auto gui = open();
  gui->frame(3);
  EXPECT_TRUE(gui->has_text(RUN_STOPPED_SHOWN));
  EXPECT_EQ(ui::marked_text_as_read(RUN_STOPPED_TEXT), RUN_STOPPED_SHOWN);
  EXPECT_TRUE(gui->has_text(RUN_NOTE_SHOWN));
  EXPECT_EQ(ui::marked_text_as_read(RUN_NOTE_TEXT), RUN_NOTE_SHOWN);
  // The command is set as code, never broken across lines, and no mark is shown.
  bool code = false;
  for (const WidgetInfo& w : gui->items().items()) {
    code = code || w.full_label == "corvane\u00A0run##code";
    EXPECT_EQ(w.label.find('`'), std::string::npos) << w.label;
  }
  EXPECT_TRUE(code) << gui->items().dump();
  for (const char* button : {"Start", "Stop", "Restart", "Install service"}) EXPECT_FALSE(gui->has(button)) << button;
  EXPECT_FALSE(gui->items().any_text_contains("Corvane service:"));
  EXPECT_FALSE(gui->items().any_text_contains("Checking the service"));
  EXPECT_TRUE(gui->has_text("Version 1.0.2602  \u00B7  Server"));
  EXPECT_FALSE(gui->items().any_text_contains("Service stopped"));
  gui->click("Refresh");
  EXPECT_EQ(corvane_calls(), "") << "no service command was run";
  EXPECT_EQ(gui->app().status.service, "");

  gui->click("Settings");
  gui->replace_text("##Name", "office");
  gui->click("Save");
  EXPECT_TRUE(gui->has_text("Saved. Stop corvane run and start it again to apply the change."));
  EXPECT_FALSE(gui->items().any_text_contains("Restart Corvane"));
  gui->click("Settings");
  gui->click("System Information");
  EXPECT_FALSE(gui->has_text("Service")) << "no service row";
  EXPECT_EQ(corvane_calls(), "");
}

// Without the Windows service the Overview follows the run mark that a running corvane
// holds in the data folder (this test process holds it here): each refresh asks it
// again, and a mark that nobody holds any more counts as not running.
TEST_F(Frames, WithoutTheWindowsServiceTheOverviewTellsWhetherCorvaneRuns) {
  env.windows_service = false;
  host.load_environment = env;
  write_config("name = \"desk\"\n[server]\n");
  auto gui = open();
  EXPECT_EQ(run_state_line(std::nullopt).text, RUN_CHECKING_TEXT) << "before the first refresh";
  gui->frame(3);
  EXPECT_TRUE(gui->has_text(RUN_STOPPED_SHOWN));
  const auto mark_file = run_mark_path(paths);
  ASSERT_TRUE(mark_file);
  {
    auto mark = RunMark::claim(*mark_file);
    ASSERT_TRUE(mark) << mark.error().message();
    gui->click("Refresh");
    EXPECT_TRUE(gui->has_text("Corvane is running (corvane run, process " + std::to_string(::getpid()) + ")"));
    EXPECT_FALSE(gui->has_text(RUN_STOPPED_SHOWN));
  }
  ASSERT_TRUE(fs::exists(*mark_file));
  gui->click("Refresh");
  EXPECT_TRUE(gui->has_text(RUN_STOPPED_SHOWN));
  EXPECT_EQ(corvane_calls(), "") << "no service command was run";
}

// Spaces typed around this computer's name never reach its square: the form stays
// clean, and a save writes one square and the link under the trimmed name.
TEST_F(Frames, SpacesAroundTheNameLeaveTheFormClean) {
  write_config(
      "name = \"desk\"\n[server]\n"
      "[[server.screens]]\nname = \"desk\"\nx = 0\ny = 0\n"
      "[[server.screens]]\nname = \"laptop\"\nx = 1\ny = 0\n"
      "[[server.trusted_clients]]\nname = \"laptop\"\nfingerprint = \"" +
      FP_LAPTOP + "\"\n");
  auto gui = open();
  gui->click("Settings");
  gui->click("##Name");
  gui->press(ImGuiKey_End);
  gui->type("  ");
  gui->press(ImGuiKey_Home);
  gui->type(" ");
  EXPECT_EQ(gui->app().form_name, " desk  ");
  gui->frame();
  EXPECT_FALSE(gui->has("Save")) << "nothing unsaved";
  EXPECT_FALSE(gui->has_text("You have unsaved changes."));

  gui->click("Clipboard & files");
  gui->click("Share the clipboard (text and images) with the other computers");
  gui->click("Save");
  const Config saved = saved_config();
  EXPECT_EQ(saved.name, "desk");
  EXPECT_EQ(saved.server->screens, (std::vector<ScreenPos>{{"desk", 0, 0}, {"laptop", 1, 0}}));
  EXPECT_EQ(saved.server->links, (std::vector<Link>{{"desk", Edge::Right, "laptop"}}));
}

TEST_F(Frames, ComputersShowTheirPairingAndConnection) {
  write_config(
      "name = \"desk\"\n[server]\n"
      "[[server.screens]]\nname = \"desk\"\nx = 0\ny = 0\n"
      "[[server.screens]]\nname = \"laptop\"\nx = 1\ny = 0\n"
      "[[server.screens]]\nname = \"tablet\"\nx = -1\ny = 0\n"
      "[[server.trusted_clients]]\nname = \"laptop\"\nfingerprint = \"" +
      FP_LAPTOP + "\"\n");
  fs::create_directories(paths.main_log_file.parent_path());
  ASSERT_FALSE(write_whole_file(paths.main_log_file,
                                "2026-03-01T10:00:00.000000Z  INFO corvane::server: server 'desk' listening on "
                                "0.0.0.0:24850\n"
                                "2026-03-01T10:00:05.000000Z  INFO corvane::server: client 'laptop' connected from "
                                "10.0.0.2:50000 (connection #1); screens: 1\n"));
  auto gui = open();
  const WidgetInfo* laptop = gui->items().find_text("laptop");
  const WidgetInfo* connected = gui->items().find_text("Connected");
  const WidgetInfo* tablet = gui->items().find_text("tablet");
  const WidgetInfo* unpaired = gui->items().find_text("Not paired yet");
  ASSERT_TRUE(laptop && connected && tablet && unpaired) << gui->items().dump();
  EXPECT_NEAR(laptop->cy(), connected->cy(), 3);
  EXPECT_NEAR(tablet->cy(), unpaired->cy(), 3);
  EXPECT_TRUE(gui->items().any_text_contains("client 'laptop' connected from"));  // the log card
}

// Six layout computers without a fingerprint: six warnings, of which the Overview shows
// the first four; warnings alone never bring up the bottom bar.
TEST_F(Frames, TheOverviewShowsTheFirstFourWarnings) {
  std::string toml = "name = \"desk\"\n[server]\n[[server.screens]]\nname = \"desk\"\nx = 0\ny = 0\n";
  for (int i = 1; i <= 6; ++i)
    toml += "[[server.screens]]\nname = \"pc" + std::to_string(i) + "\"\nx = " + std::to_string(i - 3) + "\ny = 2\n";
  write_config(toml);
  auto gui = open();
  for (int i = 1; i <= 6; ++i) {
    const std::string warning =
        "'pc" + std::to_string(i) + "' has no fingerprint on the Pairing page, so it cannot connect yet.";
    EXPECT_EQ(gui->has_text(warning), i <= 4) << warning << "\n" << gui->items().dump();
  }
  EXPECT_FALSE(gui->has("Save"));
  EXPECT_FALSE(gui->has("Revert"));
}

TEST_F(Frames, AClipboardLimitAboveTheRangeIsBroughtIntoItAndCountsAsUnsaved) {
  write_config("name = \"desk\"\n[server]\n[clipboard]\nmax_bytes = 1073741824\n");
  auto gui = open();
  EXPECT_FALSE(gui->has("Save"));
  gui->click("Clipboard & files");
  EXPECT_EQ(gui->app().config.clipboard.max_bytes, 268435456u);
  EXPECT_TRUE(gui->has("Save"));

  // A check box turned off and on again leaves nothing unsaved beyond the clamp.
  const std::string before = gui->app().saved_text;
  gui->click("Receive files from the other computers");
  EXPECT_FALSE(gui->app().config.files.enabled);
  gui->click("Receive files from the other computers");
  EXPECT_TRUE(gui->app().config.files.enabled);
  EXPECT_EQ(gui->app().saved_text, before);
}

// One clipboard message carries about 8 MiB: a larger limit is said to be no more than
// that under the field, not clamped (the configuration keeps what the user chose).
TEST_F(Frames, AClipboardLimitAboveWhatOneMessageCarriesIsNotedUnderTheField) {
  const std::string note =
      "One clipboard message carries about 8 MiB, so larger items stay on the computer they were copied on.";
  auto gui = open(ImVec2(860, 540));
  gui->click("Clipboard & files");
  EXPECT_EQ(gui->app().config.clipboard.max_bytes, 16777216u);
  const WidgetInfo* shown = gui->items().find_text(note);
  ASSERT_NE(shown, nullptr) << gui->items().dump();
  const WidgetInfo& field = gui->widget("##maxmb");
  EXPECT_GE(shown->y0, field.y1);
  EXPECT_NEAR(shown->x0, gui->items().find_text("Largest item to share")->x0, 0.5);
  EXPECT_LE(shown->x1, 860 - 28);

  gui->ctrl_click("##maxmb");
  gui->press(ImGuiKey_Backspace);
  gui->type("8");
  gui->press(ImGuiKey_Enter);
  EXPECT_EQ(gui->app().config.clipboard.max_bytes, 8388608u);
  EXPECT_FALSE(gui->has_text(note));
}

// Long names end with "…" in the Overview's header and computer list, inside their
// boxes at the smallest window, and show whole when pointed at.
TEST_F(Frames, LongNamesInTheOverviewEndWithAnEllipsis) {
  const std::string own =
      "the-computer-under-the-desk-in-the-office-upstairs-by-the-window-that-looks-over-the-garden-and-the-street";
  const std::string other = "laptop-of-the-person-who-sits-at-the-far-end";
  write_config("name = \"" + own + "\"\n[server]\n[[server.screens]]\nname = \"" + own +
               "\"\nx = 0\ny = 0\n[[server.screens]]\nname = \"" + other + "\"\nx = 1\ny = 0\n");
  for (const ImVec2 size : {ImVec2(860, 540), ImVec2(1120, 740)}) {
    SCOPED_TRACE(size.x);
    auto gui = open(size);
    gui->frame(2);
    const WidgetInfo* shown_role = gui->items().find_text("Server");
    ASSERT_NE(shown_role, nullptr) << "the role beside the name is in the window\n" << gui->items().dump();
    const WidgetInfo& role = *shown_role;
    const WidgetInfo* header = nullptr;
    const WidgetInfo* row = nullptr;
    for (const WidgetInfo& w : gui->items().items()) {
      if (w.kind != WidgetInfo::Kind::Text) continue;
      if (w.label.starts_with("the-computer-under") && std::abs(w.cy() - role.cy()) < 4) header = &w;
      if (w.label.starts_with("laptop-of-the")) row = &w;
    }
    ASSERT_TRUE(header && row) << gui->items().dump();
    EXPECT_TRUE(header->label.ends_with("\u2026")) << header->label;
    EXPECT_LE(header->x1, role.x0);
    EXPECT_LE(role.x1, size.x - 28 - 16);  // inside the card
    EXPECT_TRUE(row->label.ends_with("\u2026")) << row->label;
    EXPECT_LE(row->width(), 160);

    // The whole name, pointed at.
    gui->move_to(row->cx(), row->cy());
    gui->frame_after(gui->last_delay().count() / 1000.0f);
    gui->frame();
    EXPECT_TRUE(gui->has_text(other)) << gui->items().dump();
  }
}

TEST_F(Frames, TheDownloadFolderIsTrimmedWhileTyping) {
  auto gui = open();
  gui->click("Clipboard & files");
  gui->click("##downloads");
  gui->type("/srv/in box ");
  EXPECT_EQ(gui->app().config.files.download_dir, "/srv/in box");
  gui->type("x");
  EXPECT_EQ(gui->app().config.files.download_dir, "/srv/in boxx");
  gui->replace_text("##downloads", "   ");
  EXPECT_FALSE(gui->app().config.files.download_dir);
}

TEST_F(Frames, AnUnreadableConfigurationIsNotedAboveEveryPage) {
  write_config("name = [\n");
  auto gui = open();
  const std::string& note = *gui->app().load_error;
  EXPECT_TRUE(note.starts_with("The existing configuration could not be read and will be replaced when you save: "));
  // The reader's position line as text, the quoted line as code under it.
  const SplitErrorText parts = split_error_snippet(note);
  ASSERT_TRUE(parts.snippet) << note;
  for (const char* page : {"Overview", "Documentation", "Settings", "Clipboard & files"}) {
    gui->click(page);
    EXPECT_TRUE(gui->has_text(parts.before)) << page;
    EXPECT_TRUE(gui->has_text("1 | name = [")) << page;
  }
}

TEST_F(Frames, TheLockKeyShowsCustomUntilOneOfTheFourIsPicked) {
  write_config("name = \"desk\"\n[server]\nlock_key = 70\n");
  auto gui = open();
  gui->click("Settings");
  gui->click("##lock");
  for (const char* key : {"Scroll Lock", "Pause / Break", "Insert", "F12"}) {
    EXPECT_FALSE(gui->widget(key).checked) << key;
  }
  gui->click("Insert");
  EXPECT_EQ(gui->app().form_server.lock_key, 73);
  gui->click("##lock");
  EXPECT_TRUE(gui->widget("Insert").checked);
}

}  // namespace
}  // namespace corvane::settings::testing
