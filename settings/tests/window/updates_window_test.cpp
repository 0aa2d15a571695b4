// The Updates tab of the real program on Xvfb, against a real HTTPS server on
// 127.0.0.1 that the tests' build trusts: the automatic check at start finds newer
// releases, the navigation leads to them, a download shows its progress, an installer
// with the wrong checksum is reported, a second start on the same UTC day checks
// nothing, feeds that misbehave are shown bounded, and without an update source nothing
// is asked. Screenshots at the default and the minimum size go to build/screenshots.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "corvane/core/file_io.hpp"
#include "corvane/core/sha256.hpp"
#include "corvane/testing/eventually.hpp"
#include "corvane/testing/https_server.hpp"
#include "corvane/testing/temp_dir.hpp"
#include "corvane/testing/xvfb.hpp"
#include "settings_window.hpp"
#include "updates/app_settings_file.hpp"
#include "window_checks.hpp"

namespace corvane::settings::testing {
namespace {
namespace fs = std::filesystem;
using corvane::testing::eventually;
using corvane::testing::HttpsRoute;
using corvane::testing::HttpsServer;
using corvane::testing::TempDir;
using corvane::testing::Xvfb;

const Rgb ACCENT_TINT = rgb(0xEEF2FF);
const Rgb ERROR_RED = rgb(0xDC2626);
const char* const UPDATE_BUTTON = "\u2B06  Update available";
const char* const MISMATCH = "The downloaded installer does not match its published SHA-256, so it was not run.";

class UpdatesWindow : public ::testing::Test {
 protected:
  UpdatesWindow() {
    // Release 1.2.0 sends half of its installer and then nothing; 1.1.0 publishes the
    // wrong checksum.
    const std::string installer(4 * 1024 * 1024, 'i');
    HttpsRoute half;
    half.body = installer;
    half.stall_after = installer.size() / 2;
    server.route("/dl/CorvaneSetup-1.2.0.exe", half);
    HttpsRoute whole;
    whole.body = installer;
    server.route("/dl/CorvaneSetup-1.1.0.exe", whole);
    HttpsRoute feed;
    feed.body = fmt::format(
        R"({{"releases": [
  {{"version": "1.1.0", "url": "{}", "sha256": "{}", "released": "2026-02-01",
   "notes": "Files keep their dates when they are sent."}},
  {{"version": "1.2.0", "url": "{}", "sha256": "{}", "released": "2026-03-01",
   "notes": "Pairing shows the other computer's name. The Updates tab shows the download's progress."}}
]}})",
        server.url("/dl/CorvaneSetup-1.1.0.exe"), sha256_hex("not the installer"),
        server.url("/dl/CorvaneSetup-1.2.0.exe"), sha256_hex(installer));
    server.route("/updates/releases.json", feed);

    fs::create_directories(config.parent_path());
    e2e::write_file(config, "name = \"desk\"\n[server]\n");  // saved: no bottom bar until there is news
    e2e::write_file(app_settings_path(config),
                    "updates_url = \"" + server.url("/updates/") + "\"\ncheck_automatically = true\n");
  }

  SettingsWindow open() {
    return SettingsWindow(display, dir.path() / "home", fake_corvane_path(dir.path() / "bin", "Stopped"),
                          {"--config", config.string()}, server.authority_file());
  }
  std::string app_settings_text() const { return read_whole_file(app_settings_path(config)).value_or(""); }
  long feed_requests() const {
    const auto r = server.requests();
    return std::count(r.begin(), r.end(), "/updates/releases.json");
  }

  // Parks the pointer, waits until `pred` holds for the picture, saves it under `name`
  // and returns it.
  Screenshot shot(SettingsWindow& w, const std::string& name, const std::function<bool(const Screenshot&)>& pred) {
    w.park_pointer();
    const Screenshot s = w.wait_shot(pred);
    s.save(screenshot_dir() / (name + ".png"));
    EXPECT_TRUE(pred(s)) << name;
    return s;
  }

  Xvfb display{1920, 1080};
  TempDir dir{"corvane-updates-window"};
  HttpsServer server;
  const fs::path config = dir.path() / "config" / "corvane.toml";
};

// Whether the picture holds `colour` inside the widget's rectangle (grown by `margin`).

TEST_F(UpdatesWindow, ShowsNewerReleasesTheDownloadProgressAndTheMismatch) {
  SettingsWindow w = open();
  // The automatic check at start found both releases; the navigation offers them.
  w.click(UPDATE_BUTTON);
  ASSERT_TRUE(w.wait_text("2 newer versions are available.")) << w.output();
  EXPECT_EQ(app_settings_text(), "updates_url = \"" + server.url("/updates/") +
                                     "\"\ncheck_automatically = true\nlast_check = \"" + utc_today() + "\"\n");
  EXPECT_TRUE(w.has_text("Pairing shows the other computer's name. The Updates tab shows the download's progress."));
  // The newest version's heading in the accent colour on the accent card.
  const auto release_card = [&](const Screenshot& s) {
    const WidgetInfo heading = w.wait_widget("Corvane 1.2.0 is available", WidgetInfo::Kind::Text);
    return shows(s, ACCENT, heading) && shows(s, ACCENT_TINT, heading, 8);
  };
  shot(w, "updates-release-1120x740", release_card);
  w.resize(860, 540);
  shot(w, "updates-release-860x540", release_card);
  w.resize(1120, 740);

  // The older release publishes the wrong checksum: the bottom bar says so in red.
  w.click("1.1.0   2026-02-01");
  ASSERT_TRUE(w.wait_text("Files keep their dates when they are sent."));
  w.click("Download installer 1.1.0");
  ASSERT_TRUE(w.wait_text(MISMATCH)) << w.output();
  const WidgetInfo mismatch = w.wait_widget(MISMATCH, WidgetInfo::Kind::Text);
  shot(w, "updates-mismatch-1120x740", [&](const Screenshot& s) { return shows(s, ERROR_RED, mismatch); });
  w.click("Dismiss");
  ASSERT_TRUE(eventually([&] { return !w.has_text(MISMATCH); }, std::chrono::seconds(15)));

  // The newer one sends half of its declared length and stalls: the bar shows 50%.
  w.click("1.2.0   2026-03-01");
  w.click("Download installer 1.2.0");
  ASSERT_TRUE(w.wait_text("50%")) << w.output();
  EXPECT_FALSE(w.has_text("Download installer 1.2.0"));
  const WidgetInfo bar = w.wait_widget("##download");
  const auto half_filled = [&](const Screenshot& s) {
    const int y = static_cast<int>(bar.cy()) + 4;  // below the text
    return s.at(static_cast<int>(bar.x0 + bar.width() / 4), y) == ACCENT &&
           s.at(static_cast<int>(bar.x1 - bar.width() / 4), y) != ACCENT;
  };
  shot(w, "updates-download-1120x740", half_filled);
  w.resize(860, 540);
  const WidgetInfo narrow = w.wait_widget("##download");
  shot(w, "updates-download-860x540", [&](const Screenshot& s) { return shows(s, ACCENT, narrow); });
}

TEST_F(UpdatesWindow, ASecondStartOnTheSameUtcDayChecksNothing) {
  {
    SettingsWindow w = open();
    w.wait_widget(UPDATE_BUTTON);
    EXPECT_EQ(feed_requests(), 1);
  }
  EXPECT_NE(app_settings_text().find("last_check = \"" + utc_today() + "\""), std::string::npos) << app_settings_text();
  SettingsWindow w = open();
  w.park_pointer();
  w.click("Settings");
  w.click("Updates");
  ASSERT_TRUE(w.wait_text("Last checked " + utc_today() + "."));
  EXPECT_FALSE(w.has_text(UPDATE_BUTTON));
  EXPECT_EQ(feed_requests(), 1);
  const WidgetInfo check = w.wait_widget("\u27F3  Check for updates");
  shot(w, "updates-last-checked-1120x740", [&](const Screenshot& s) { return shows(s, ACCENT, check); });

  // The check button still asks.
  w.click("\u27F3  Check for updates");
  ASSERT_TRUE(w.wait_text("2 newer versions are available."));
  EXPECT_EQ(feed_requests(), 2);

  // A feed that does not answer: the running check shows its bar under the first row.
  HttpsRoute silent;
  silent.stall_before_answer = true;
  server.route("/updates/releases.json", silent);
  w.click("\u27F3  Check for updates");
  ASSERT_TRUE(w.wait_text("Checking for updates\u2026"));
  const WidgetInfo bar = w.wait_widget("##checking");
  shot(w, "updates-checking-1120x740", [&](const Screenshot& s) { return shows(s, ACCENT, bar); });
}

// Feeds that misbehave, in the real window: a 9 MiB string in place of the list, a
// release with a megabyte of version and notes among 45,000 others, a redirect to a
// 30,000-character address, and a server that sends two bytes a second. Every text stays
// short, the buttons stay in the window, and a slow check can be cancelled.
TEST_F(UpdatesWindow, HostileFeedsAreShownBoundedAndASlowCheckCanBeCancelled) {
  HttpsRoute string_feed;
  string_feed.body = R"({"releases": ")" + std::string(9 * 1024 * 1024, 'A') + R"("})";
  server.route("/updates/releases.json", string_feed);
  SettingsWindow w = open();
  w.click("Settings");
  w.click("Updates");
  const auto error_line = [&] {
    for (const WidgetInfo& item : w.widgets())
      if (item.label.starts_with("releases.json is not valid: ")) return std::optional<WidgetInfo>(item);
    return std::optional<WidgetInfo>();
  };
  ASSERT_TRUE(eventually([&] { return error_line().has_value(); }, 30s)) << w.output();
  EXPECT_LE(error_line()->label.size(), 403u);
  EXPECT_LE(error_line()->x1, 1120.0f);
  w.park_pointer();
  shot(w, "updates-hostile-string-1120x740",
       [&](const Screenshot& s) { return shows(s, rgb(0x64748B), *error_line()); });

  // 45,000 releases, the newest with a huge version and notes; and its installer is a
  // redirect to a 30,000-character http address.
  std::string notes;
  for (int i = 0; i < 20000; ++i) notes += "Line " + std::to_string(i) + " of the notes.\\n";
  HttpsRoute far;
  far.status = 302;
  far.location = "http://127.0.0.1:9/" + std::string(30000, 'a');
  server.route("/dl/far.exe", far);
  std::string many = R"({"releases": [)";
  for (int i = 0; i < 45000; ++i)
    many += fmt::format(R"({{"version": "2.{}", "url": "{}", "sha256": "00", "released": "2026-03-01"}},)", i,
                        server.url("/dl/far.exe"));
  many += fmt::format(R"({{"version": "3.0.{}", "url": "{}", "sha256": "00", "released": "{}", "notes": "{}"}}]}})",
                      std::string(1024 * 1024, '9'), server.url("/dl/far.exe"), std::string(5000, 'r'), notes);
  HttpsRoute feed;
  feed.body = many;
  server.route("/updates/releases.json", feed);
  w.click("\u27F3  Check for updates");
  // Reading 45,000 releases in the tests' build (no optimisation, sanitizers) takes a
  // while on a busy machine.
  ASSERT_TRUE(w.wait_text("45001 newer versions are available.", 180s)) << w.output();
  ASSERT_TRUE(w.wait_text("44991 older versions are not listed."));
  EXPECT_FALSE(w.has_text("Line 40 of the notes."));
  for (const auto& [width, height] : {std::pair{1120, 740}, std::pair{860, 540}}) {
    if (width != 1120) w.resize(width, height);
    const WidgetInfo heading = [&] {
      for (const WidgetInfo& item : w.widgets())
        if (item.label.starts_with("Corvane 3.0.999")) return item;
      return WidgetInfo{};
    }();
    EXPECT_LE(heading.x1, static_cast<float>(width)) << heading.label.size();
    shot(w, "updates-hostile-feed-" + std::to_string(width) + "x" + std::to_string(height),
         [&](const Screenshot& s) { return shows(s, ACCENT, heading); });
  }
  w.resize(1120, 740);

  // Under the notes (forty lines at most), the download button.
  const auto download_button = [&] {
    for (const WidgetInfo& item : w.widgets())
      if (item.label.starts_with("Download installer 3.0.999")) return item;
    return WidgetInfo{};
  };
  for (int i = 0; i < 20 && download_button().label.empty(); ++i) w.scroll_at(700, 400, 5);
  const WidgetInfo download = download_button();
  ASSERT_FALSE(download.label.empty()) << w.output();
  EXPECT_LE(download.label.size(), std::string("Download installer ").size() + 67);
  shot(w, "updates-hostile-feed-notes-1120x740", [&](const Screenshot& s) { return shows(s, ACCENT, download); });

  // The long redirect: a short failure in the bottom bar, "Dismiss" in the window.
  w.click(download.label);
  const auto failure = [&] {
    for (const WidgetInfo& item : w.widgets())
      if (item.label.starts_with("download failed: the server redirected to http://127.0.0.1:9/aaa"))
        return std::optional<WidgetInfo>(item);
    return std::optional<WidgetInfo>();
  };
  ASSERT_TRUE(eventually([&] { return failure().has_value(); }, 30s)) << w.output();
  EXPECT_LE(failure()->label.size(), 403u);
  const WidgetInfo dismiss = w.wait_widget("Dismiss");
  EXPECT_LE(dismiss.x1, 1120.0f);
  EXPECT_GE(dismiss.x0, 220.0f);
  shot(w, "updates-long-redirect-1120x740", [&](const Screenshot& s) { return shows(s, ERROR_RED, *failure()); });
  w.click("Dismiss");

  // Two bytes a second: the running check offers "Cancel", which ends it.
  for (int i = 0; i < 20 && !w.has_text("Corvane 1.0.2602"); ++i) w.scroll_at(700, 300, -5);
  HttpsRoute slow;
  slow.body = std::string(2000, ' ') + R"({"releases": []})";
  slow.drip_every = 500ms;
  server.route("/updates/releases.json", slow);
  w.click("\u27F3  Check for updates");
  ASSERT_TRUE(w.wait_text("Checking for updates\u2026"));
  const WidgetInfo cancel = w.wait_widget("Cancel##check");
  shot(w, "updates-slow-check-1120x740",
       [&](const Screenshot& s) { return shows(s, ACCENT, w.wait_widget("##checking")); });
  w.click("Cancel##check");
  ASSERT_TRUE(w.wait_text("The update check was cancelled."));
  EXPECT_FALSE(w.has_text("Checking for updates\u2026"));
  (void)cancel;
}

// Here Windows installers cannot run: the button says it downloads the installer, and
// once it is in, the bottom bar (green) and the release card say where it is.
TEST_F(UpdatesWindow, ADownloadedInstallerIsConfirmedWithItsPlace) {
  const std::string installer(512 * 1024, 'k');
  HttpsRoute whole;
  whole.body = installer;
  server.route("/dl/CorvaneSetup-1.3.0.exe", whole);
  HttpsRoute feed;
  feed.body =
      fmt::format(R"({{"releases": [{{"version": "1.3.0", "url": "{}", "sha256": "{}", "released": "2026-04-01"}}]}})",
                  server.url("/dl/CorvaneSetup-1.3.0.exe"), sha256_hex(installer));
  server.route("/updates/releases.json", feed);
  SettingsWindow w = open();
  w.click(UPDATE_BUTTON);
  w.click("Download installer 1.3.0");
  const auto place = [&] {
    for (const WidgetInfo& item : w.widgets())
      if (item.label.starts_with("Downloaded and checked against its SHA-256: "))
        return std::optional<WidgetInfo>(item);
    return std::optional<WidgetInfo>();
  };
  ASSERT_TRUE(eventually([&] { return place().has_value(); }, 30s)) << w.output();
  const fs::path kept = place()->label.substr(std::string("Downloaded and checked against its SHA-256: ").size());
  EXPECT_EQ(kept.filename(), "CorvaneSetup-1.3.0.exe");
  EXPECT_EQ(read_whole_file(kept).value_or(""), installer);
  const std::string saved =
      "The installer was downloaded and matches its published SHA-256. It is saved as " + kept.string() + ".";
  ASSERT_TRUE(w.wait_text(saved));
  EXPECT_LE(w.wait_widget("Open installer folder").y1, place()->y0 + 1);
  const Rgb SUCCESS = rgb(0x15803D);
  for (const auto& [width, height] : {std::pair{1120, 740}, std::pair{860, 540}}) {
    if (width != 1120) w.resize(width, height);
    // In the smallest window the card's last lines are further down the page.
    for (int i = 0; i < 10 && !place(); ++i) w.scroll_at(width / 2, height / 2, 3);
    ASSERT_TRUE(place()) << width;
    const WidgetInfo line = *place();
    const WidgetInfo message = w.wait_widget(saved, WidgetInfo::Kind::Text);
    EXPECT_LE(line.x1, static_cast<float>(width));
    shot(w, "updates-installer-kept-" + std::to_string(width) + "x" + std::to_string(height),
         [&](const Screenshot& s) { return shows(s, SUCCESS, message) && shows(s, SUCCESS, line, 20); });
  }
}

// A build that names no update source, and no source chosen: nothing is asked at
// start, and the tab says that no source is set.
TEST_F(UpdatesWindow, WithoutAnUpdateSourceNothingIsAsked) {
  e2e::write_file(app_settings_path(config), "check_automatically = true\n");
  SettingsWindow w = open();
  w.click("Settings");
  w.click("Updates");
  ASSERT_TRUE(w.wait_text(
      "No update source is set. Enter its address under Update source and click Apply to check for updates."))
      << w.output();
  EXPECT_TRUE(w.wait_widget("\u27F3  Check for updates").disabled);
  const WidgetInfo field = w.wait_widget("##Update source");
  shot(w, "updates-no-source-1120x740", [&](const Screenshot& s) { return shows(s, rgb(0xFFFFFF), field); });
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(app_settings_text(), "check_automatically = true\n");
}

}  // namespace
}  // namespace corvane::settings::testing
