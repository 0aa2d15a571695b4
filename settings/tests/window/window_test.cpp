// The real program on Xvfb: its window, its pages at the default and the minimum size
// (screenshots saved under build/screenshots and checked at a few pixels), the
// Overview without the Windows service (this is Linux), and configurations edited with
// real input, saved, and then run by the real corvane.
#include <gtest/gtest.h>

#include "corvane/core/config.hpp"
#include "corvane/core/file_io.hpp"
#include "corvane/testing/eventually.hpp"
#include "corvane/testing/temp_dir.hpp"
#include "corvane/testing/xvfb.hpp"
#include "harness/corvane_process.hpp"
#include "harness/gtest_end_problems.hpp"
#include "harness/log_watch.hpp"
#include "harness/net.hpp"
#include "harness/rig.hpp"
#include "pages/overview_page.hpp"
#include "settings_window.hpp"
#include "window_checks.hpp"

namespace corvane::settings::testing {
namespace {
namespace fs = std::filesystem;
using corvane::testing::TempDir;
using corvane::testing::Xvfb;

const Rgb NAV = rgb(0x0F172A);
const Rgb PAGE = rgb(0xF5F7FB);
const Rgb STOPPED = rgb(0xDC2626);  // the dot of a program that does not run
// The Linux Overview's words as they read on the screen.
const char* const RUN_STOPPED_SHOWN = "Corvane is not running. Start it with corvane run.";
const char* const RUN_NOTE_SHOWN =
    "The Corvane service is a Windows feature. Here Corvane reads its configuration when corvane run starts: after "
    "saving a change, stop corvane run and start it again.";

// The navigation panel, the page and the selected entry, as the pictures show them.
void expect_frame_colours(const Screenshot& s, const WidgetInfo& selected, const std::string& what) {
  SCOPED_TRACE(what);
  const int y = static_cast<int>(selected.y1) + 60;  // below the entries
  EXPECT_EQ(to_string(s.at(5, y)), to_string(NAV));
  EXPECT_EQ(to_string(s.at(219, y)), to_string(NAV));
  EXPECT_EQ(to_string(s.at(220, y)), to_string(PAGE));
  EXPECT_EQ(to_string(s.at(226, 30)), to_string(PAGE));
  EXPECT_EQ(to_string(s.at(static_cast<int>(selected.x1) - 6, static_cast<int>(selected.cy()))), to_string(ACCENT));
}

// The window opens at 1120 x 740 points and shrinks to 860 x 540 at the least, in
// pixels at `scale` pixels per point.
void expect_window_sizes(const SettingsWindow& w, int scale) {
  const WindowGeometry g = w.geometry();
  EXPECT_EQ(g.width, 1120 * scale);
  EXPECT_EQ(g.height, 740 * scale);
  const WindowHints hints = w.hints();
  EXPECT_EQ(hints.min_width, 860 * scale);
  EXPECT_EQ(hints.min_height, 540 * scale);
}

class Window : public ::testing::Test {
 protected:
  Xvfb display{1920, 1080};
  TempDir dir{"corvane-window"};
};

TEST_F(Window, OpensAtItsSizeWithItsHintsAndShowsItsPages) {
  SettingsWindow w(display, dir.path() / "home", fake_corvane_path(dir.path() / "bin", "Stopped"));
  expect_window_sizes(w, 1);
  const WindowGeometry g = w.geometry();
  const WindowHints hints = w.hints();
  EXPECT_EQ(hints.title, "Corvane");
  EXPECT_EQ(hints.class_name, "Corvane Settings");
  EXPECT_EQ(hints.icon_width, 256);  // the logo
  EXPECT_EQ(hints.icon_height, 256);

  struct Shot {
    const char* entry;
    const char* content;  // a text the page shows once drawn
    const char* name;
  };
  const Shot pages[] = {{"Overview", RUN_STOPPED_SHOWN, "overview"},
                        {"Settings", "This computer", "general"},
                        {"Clipboard & files", "Largest item to share", "clipboard"}};
  for (const auto& [width, height] : {std::pair{1120, 740}, std::pair{860, 540}}) {
    if (width != g.width) w.resize(width, height);
    for (const Shot& p : pages) {
      const std::string name = std::string(p.name) + "-" + std::to_string(width) + "x" + std::to_string(height);
      w.click(p.entry);
      ASSERT_TRUE(w.wait_text(p.content)) << name;
      w.park_pointer();
      const WidgetInfo entry = w.wait_widget(p.entry);
      const Screenshot s = w.wait_shot([&](const Screenshot& s) {
        return s.at(static_cast<int>(entry.x1) - 6, static_cast<int>(entry.cy())) == ACCENT &&
               s.at(5, s.height - 60) == NAV;
      });
      s.save(screenshot_dir() / (name + ".png"));
      EXPECT_EQ(s.width, width);
      EXPECT_EQ(s.height, height);
      expect_frame_colours(s, entry, name);
    }
  }
}

// Linux has no Corvane service: the Overview says whether corvane runs (here it does
// not) and how a saved change takes effect, offers no button that could only fail, and
// never asks `corvane service status`; the navigation says nothing about a service.
TEST_F(Window, OnLinuxTheOverviewSaysHowCorvaneRunsAndAsksForNoService) {
  const fs::path bin = dir.path() / "bin";
  SettingsWindow w(display, dir.path() / "home", fake_corvane_path(bin, "Running"));
  ASSERT_TRUE(w.wait_text(RUN_STOPPED_SHOWN)) << w.output();
  ASSERT_TRUE(w.wait_text(RUN_NOTE_SHOWN));
  // A status refresh has run once the log card says where the log will be.
  ASSERT_TRUE(corvane::testing::eventually(
      [&] {
        for (const WidgetInfo& item : w.widgets())
          if (item.label.starts_with("No log yet at ")) return true;
        return false;
      },
      15s))
      << w.output();
  w.click("Refresh");
  for (const char* button : {"Start", "Stop", "Restart", "Install service"}) EXPECT_FALSE(w.has_text(button)) << button;
  EXPECT_TRUE(w.has_text("Version 1.0.2602  \u00B7  Server"));
  for (const WidgetInfo& item : w.widgets()) {
    EXPECT_EQ(item.label.find("Service stopped"), std::string::npos);
    EXPECT_EQ(item.label.find("Corvane service:"), std::string::npos) << item.label;
  }
  EXPECT_FALSE(fs::exists(bin / "calls")) << read_whole_file(bin / "calls").value_or("");

  const WidgetInfo line = w.wait_widget(RUN_STOPPED_SHOWN, WidgetInfo::Kind::Text);
  for (const auto& [width, height] : {std::pair{1120, 740}, std::pair{860, 540}}) {
    if (width != 1120) w.resize(width, height);
    w.park_pointer();
    const WidgetInfo note = w.wait_widget(RUN_NOTE_SHOWN, WidgetInfo::Kind::Text);
    // The red dot left of the line, and the note inside the window.
    const Screenshot s = w.wait_shot([&](const Screenshot& s) {
      return s.contains(STOPPED, static_cast<int>(line.x0) - 20, static_cast<int>(line.y0), static_cast<int>(line.x0),
                        static_cast<int>(line.y1));
    });
    s.save(screenshot_dir() / ("overview-linux-" + std::to_string(width) + "x" + std::to_string(height) + ".png"));
    EXPECT_TRUE(s.contains(STOPPED, static_cast<int>(line.x0) - 20, static_cast<int>(line.y0),
                           static_cast<int>(line.x0), static_cast<int>(line.y1)));
    EXPECT_LE(note.x1, width);
  }
}

TEST_F(Window, OnATwiceAsDenseScreenEverythingIsBakedTwiceAsLarge) {
  Xvfb dense{2600, 1700};
  ASSERT_EQ(dense.run({"sh", "-c", "echo 'Xft.dpi: 192' | xrdb -merge"}), 0) << "xrdb is needed";
  SettingsWindow w(dense, dir.path() / "home", fake_corvane_path(dir.path() / "bin", "Stopped"));
  expect_window_sizes(w, 2);
  ASSERT_TRUE(w.wait_text(RUN_STOPPED_SHOWN));
  w.park_pointer();
  const WidgetInfo entry = w.wait_widget("Overview");  // in points
  const Screenshot s = w.wait_shot([&](const Screenshot& s) {
    return s.at(static_cast<int>(entry.x1 - 6) * 2, static_cast<int>(entry.cy()) * 2) == ACCENT;
  });
  s.save(screenshot_dir() / "overview-2x.png");
  EXPECT_EQ(to_string(s.at(439, s.height - 120)), to_string(NAV));  // 220 points are 440 pixels
  EXPECT_EQ(to_string(s.at(440, s.height - 120)), to_string(PAGE));
  EXPECT_EQ(to_string(s.at(static_cast<int>(entry.x1 - 6) * 2, static_cast<int>(entry.cy()) * 2)), to_string(ACCENT));
}

// GDK_SCALE, as GTK desktops set it, counts too: alone it doubles the window; beside an
// Xft.dpi that asks for the same it does not double it again. Clicks land where the
// doubled entries are.
TEST_F(Window, TheDesktopsGdkScaleIsHonoured) {
  const struct {
    bool xft_192;
    const char* name;
  } cases[] = {{false, "overview-gdk-scale-2x.png"}, {true, "overview-xft-and-gdk-scale-2x.png"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Xvfb dense{2600, 1700};
    if (c.xft_192) {
      ASSERT_EQ(dense.run({"sh", "-c", "echo 'Xft.dpi: 192' | xrdb -merge"}), 0) << "xrdb is needed";
    }
    SettingsWindow w(dense, dir.path() / c.name, fake_corvane_path(dir.path() / "bin", "Stopped"), {}, std::nullopt,
                     {{"GDK_SCALE", "2"}});
    expect_window_sizes(w, 2);
    ASSERT_TRUE(w.wait_text(RUN_STOPPED_SHOWN)) << w.output();
    const WidgetInfo settings = w.wait_widget("Settings");  // in points
    w.click_at(static_cast<int>(settings.cx()) * 2, static_cast<int>(settings.cy()) * 2);
    ASSERT_TRUE(w.wait_text("This computer")) << "a click at the doubled entry opens its page";
    w.park_pointer();
    const Screenshot s = w.wait_shot([&](const Screenshot& s) {
      return s.at(static_cast<int>(settings.x1 - 6) * 2, static_cast<int>(settings.cy()) * 2) == ACCENT;
    });
    s.save(screenshot_dir() / c.name);
    EXPECT_EQ(to_string(s.at(439, s.height - 120)), to_string(NAV));  // 220 points are 440 pixels
    EXPECT_EQ(to_string(s.at(440, s.height - 120)), to_string(PAGE));
  }
}

std::string corvane_fingerprint(const fs::path& data_dir, const fs::path& scratch) {
  e2e::ProcessOptions o;
  o.argv = {CORVANE_EXE, "--data-dir", data_dir.string(), "fingerprint"};
  const e2e::RunResult r = e2e::run_corvane_command(o, 60s, scratch);
  EXPECT_TRUE(r.status && r.status->exited && r.status->code == 0) << r.err;
  std::string fp = r.out;
  while (!fp.empty() && (fp.back() == '\n' || fp.back() == '\r')) fp.pop_back();
  EXPECT_EQ(fp.size(), 64u) << r.out;
  return fp;
}

// `corvane run` with this configuration file on `display`, its log in `log` (standard
// error beside it, in a file of its own).
e2e::CorvaneProcess corvane_run(const fs::path& data_dir, const e2e::LogFile& log, const fs::path& config,
                                const Xvfb& display) {
  e2e::ProcessOptions o;
  o.argv = {CORVANE_EXE,         "--data-dir", data_dir.string(), "--log-file",
            log.path().string(), "-c",         config.string(),   "run"};
  o.env = {{"DISPLAY", display.name()}};
  o.stderr_path = log.path().string() + ".err";
  return e2e::CorvaneProcess(e2e::Process::start(o), "corvane with " + config.filename().string(),
                             {o.stderr_path, log.path()});
}

TEST_F(Window, ConfigurationsEditedInTheWindowAreLoadedByCorvane) {
  Xvfb client_display{1920, 1080};
  const fs::path server_data = dir.path() / "server-data", client_data = dir.path() / "client-data";
  const std::string server_fp = corvane_fingerprint(server_data, dir.path());
  const std::string client_fp = corvane_fingerprint(client_data, dir.path());
  const std::string address = "127.0.0.1:" + std::to_string(e2e::free_tcp_port());
  const fs::path server_file = dir.path() / "server.toml", client_file = dir.path() / "client.toml";
  ASSERT_FALSE(write_whole_file(server_file,
                                "name = \"desk\"\n[server]\nlisten = \"0.0.0.0:24850\"\n"
                                "[[server.screens]]\nname = \"desk\"\nx = 0\ny = 0\n"
                                "[[server.screens]]\nname = \"laptop\"\nx = 1\ny = 0\n"
                                "[[server.trusted_clients]]\nname = \"laptop\"\nfingerprint = \"" +
                                    client_fp + "\"\n"));
  ASSERT_FALSE(write_whole_file(client_file,
                                "name = \"laptop\"\n[client]\nserver = \"192.0.2.1:24850\"\n"
                                "server_fingerprint = \"" +
                                    server_fp + "\"\n"));
  const std::string path = fake_corvane_path(dir.path() / "bin", "Stopped");

  // The server: a new name, a listen address and F12 as the lock key.
  {
    SettingsWindow w(display, dir.path() / "home-server", path, {"--config", server_file.string()});
    w.click("Settings");
    w.replace_text("##Listen on", address);
    w.replace_text("##Name", "office");
    w.click("##lock");
    w.click("F12");
    w.click("Save");
    const auto saved = wait_config(server_file, [&](const Config& c) { return c.name == "office"; });
    ASSERT_TRUE(saved) << read_whole_file(server_file).value_or("") << w.output();
    ASSERT_TRUE(saved->server);
    EXPECT_EQ(saved->server->listen, address);
    EXPECT_EQ(saved->server->lock_key, 69);
    EXPECT_EQ(saved->server->screens, (std::vector<ScreenPos>{{"office", 0, 0}, {"laptop", 1, 0}}));
    EXPECT_EQ(saved->server->links, (std::vector<Link>{{"office", Edge::Right, "laptop"}}));
    EXPECT_EQ(saved->server->trusted_clients, (std::vector<TrustedPeer>{{"laptop", client_fp}}));
    ASSERT_TRUE(w.wait_text("Saved. Stop corvane run and start it again to apply the change."));
    w.park_pointer();
    w.shot().save(screenshot_dir() / "server-saved.png");
  }
  // The client: the server's address and detailed logging.
  {
    SettingsWindow w(display, dir.path() / "home-client", path, {"--config", client_file.string()});
    w.click("Settings");
    w.replace_text("##Server address", address);
    w.click("##loglevel");
    w.click("Detailed (for troubleshooting)");
    w.click("Save");
    const auto saved = wait_config(client_file, [&](const Config& c) { return c.log.level == "debug"; });
    ASSERT_TRUE(saved) << read_whole_file(client_file).value_or("") << w.output();
    ASSERT_TRUE(saved->client);
    EXPECT_EQ(saved->client->server, address);
    EXPECT_EQ(saved->client->server_fingerprint, server_fp);
    EXPECT_EQ(saved->name, "laptop");
    ASSERT_TRUE(w.wait_text("Saved. Stop corvane run and start it again to apply the change."));
    w.park_pointer();
    w.shot().save(screenshot_dir() / "client-saved.png");
  }

  // corvane runs both files: the server listens where it was told, the client finds it.
  const e2e::LogFile server_log(dir.path() / "server.log"), client_log(dir.path() / "client.log");
  e2e::CorvaneProcess server = corvane_run(server_data, server_log, server_file, display);
  ASSERT_TRUE(server_log.wait_for("server 'office' listening on " + address, 20s, 0, server.alive()))
      << server_log.contents();
  e2e::CorvaneProcess client = corvane_run(client_data, client_log, client_file, client_display);
  EXPECT_TRUE(client_log.wait_for("connected to server 'office'", 20s, 0, client.alive())) << client_log.contents();
  EXPECT_TRUE(server_log.wait_for("client 'laptop' connected from", 20s, 0, server.alive())) << server_log.contents();
}

}  // namespace
}  // namespace corvane::settings::testing
