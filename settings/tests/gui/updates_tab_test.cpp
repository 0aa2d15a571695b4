// The Updates tab frame by frame against a real HTTPS server on 127.0.0.1 (with a
// certificate authority of its own that only these requests trust): the check and
// its status line, the release card with its radios and notes, the download with its
// progress, the mismatch and the kept installer, the https rule, the source field, the
// automatic-check box and the once-a-day check at start; feeds that misbehave (their
// texts drawn bounded, a slow check or download cancelled) and a build that names no
// update source.
#include <gtest/gtest.h>

#include <algorithm>

#include <fmt/format.h>

#include "../scoped_env.hpp"
#include "corvane/core/sha256.hpp"
#include "corvane/testing/eventually.hpp"
#include "corvane/testing/https_server.hpp"
#include "gui_fixture.hpp"
#include "state/update_actions.hpp"
#include "updates/app_settings_file.hpp"
#include "updates/installer_download.hpp"
#include "updates/shown_text.hpp"
#include "updates/update_check.hpp"
#include "updates/update_source.hpp"

namespace corvane::settings::testing {
namespace {
namespace fs = std::filesystem;
using corvane::testing::eventually;
using corvane::testing::HttpsRoute;
using corvane::testing::HttpsServer;

const char* const CHECK = "\u27F3  Check for updates";
const char* const BUILT_IN = "https://updates.example.org/corvane/updates/";
const char* const MISMATCH = "The downloaded installer does not match its published SHA-256, so it was not run.";
const char* const NO_SOURCE =
    "No update source is set. Enter its address under Update source and click Apply to check for updates.";

// An installer of `n` bytes (its content does not matter here).
std::string installer_bytes(std::size_t n) { return std::string(n, 'i'); }

struct FeedEntry {
  std::string version, url, sha256, released, notes;
};

std::string feed_json(const std::vector<FeedEntry>& entries) {
  std::string out = R"({"releases": [)";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const FeedEntry& e = entries[i];
    if (i > 0) out += ", ";
    out += fmt::format(R"({{"version": "{}", "url": "{}", "sha256": "{}", "released": "{}", "notes": "{}"}})",
                       e.version, e.url, e.sha256, e.released, e.notes);
  }
  return out + "]}";
}

HttpsRoute answer(std::string body, bool declare_length = true) {
  HttpsRoute r;
  r.body = std::move(body);
  r.declare_length = declare_length;
  return r;
}

class UpdatesTab : public GuiFixture {
 protected:
  UpdatesTab() {
    // These requests go to 127.0.0.1 directly, and downloads land in the test's folder.
    for (const char* name : {"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"})
      vars.set(name, std::nullopt);
    fs::create_directories(temp());
    vars.set("TMPDIR", temp().string());
    for (HttpsPolicy* p : {&host.feed_policy, &host.installer_policy}) {
      p->test_authorities = server.authority_file();
      p->connect_timeout = std::chrono::seconds(5);
    }
    // As a build that names an update source.
    env.default_updates_url = [] { return std::string(BUILT_IN); };
    env.effective_updates_url = [](const SettingsApp& app) { return effective_updates_url(app); };
    // Long enough that a busy machine never looks like a stalled server; the tests of
    // stalls shorten it.
    set_stall_limit(std::chrono::seconds(30));
    write_app_settings_file("updates_url = \"" + source() + "\"\ncheck_automatically = false\n");
  }

  // How long the check and the download wait for a silent server.
  void set_stall_limit(std::chrono::seconds limit) {
    for (HttpsPolicy* p : {&host.feed_policy, &host.installer_policy}) p->stall_timeout = limit;
    env.start_update_check = [policy = host.feed_policy](SettingsApp& app) { start_update_check(app, policy); };
    host.load_environment = env;
  }
  std::string source() const { return server.url("/updates/"); }
  fs::path temp() const { return dir.path() / "tmp"; }
  fs::path app_settings_file() const { return app_settings_path(paths.config_file); }
  void write_app_settings_file(const std::string& text) {
    fs::create_directories(paths.config_file.parent_path());
    ASSERT_FALSE(write_whole_file(app_settings_file(), text));
  }
  std::string app_settings_text() const { return read_whole_file(app_settings_file()).value_or(""); }

  // Publishes the installer `body` at `path` and returns a release entry for it.
  FeedEntry publish(const std::string& version, const std::string& path, const std::string& body,
                    HttpsRoute route = {}) {
    route.body = body;
    server.route(path, route);
    return {version, server.url(path), sha256_hex(body), "2026-03-01", ""};
  }
  void serve_feed(const std::vector<FeedEntry>& entries) {
    server.route("/updates/releases.json", answer(feed_json(entries)));
  }

  // The window on the Updates tab.
  std::unique_ptr<GuiHarness> open_updates() {
    auto gui = open();
    gui->click("Settings");
    gui->click("Updates");
    return gui;
  }
  // Draws frames until `pred` holds (at most 20 s); whether it did.
  static bool frames_until(GuiHarness& gui, const std::function<bool()>& pred) {
    return eventually(
        [&] {
          gui.frame();
          return pred();
        },
        std::chrono::seconds(20));
  }
  static void check_now(GuiHarness& gui) {
    gui.click(CHECK);
    ASSERT_TRUE(frames_until(gui, [&] { return !gui.app().update_job; }));
    gui.frame();
  }
  std::vector<fs::path> temp_entries() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(temp())) out.push_back(e.path());
    return out;
  }

  HttpsServer server;
  ScopedEnv vars;
};

TEST_F(UpdatesTab, ANewerReleaseIsShownWithItsNotesAndOfferedInTheNavigation) {
  FeedEntry newer = publish("1.1", "/dl/CorvaneSetup-1.1.exe", installer_bytes(1000));
  newer.notes = "Faster pairing.";
  FeedEntry older = publish("1.0.2601", "/dl/old.exe", installer_bytes(10));
  serve_feed({older, newer});
  auto gui = open_updates();
  EXPECT_TRUE(gui->has_text("Corvane 1.0.2602"));
  EXPECT_TRUE(gui->has_text("Not checked yet."));
  EXPECT_EQ(gui->app().update_source_text, source());
  EXPECT_TRUE(gui->widget("Apply").disabled);
  EXPECT_TRUE(
      gui->has_text("Updates are read from releases.json in this folder. Installers are checked against "
                    "their SHA-256 before they run."));
  EXPECT_FALSE(gui->has("\u2B06  Update available"));

  check_now(*gui);
  EXPECT_TRUE(gui->has_text("1 newer version is available."));
  EXPECT_TRUE(gui->has_text("Corvane 1.1 is available"));
  EXPECT_TRUE(gui->has_text("Faster pairing."));
  EXPECT_FALSE(gui->widget("Download installer 1.1").disabled);
  EXPECT_TRUE(gui->has("Release page"));
  EXPECT_FALSE(gui->has("1.1   2026-03-01"));  // one release: no radios
  EXPECT_EQ(app_settings_text(),
            "updates_url = \"" + source() + "\"\ncheck_automatically = false\nlast_check = \"" + utc_today() + "\"\n");

  // The navigation's button leads back to this tab from any page.
  gui->click("Overview");
  gui->click("\u2B06  Update available");
  EXPECT_EQ(gui->app().page, Page::Settings);
  EXPECT_EQ(gui->app().settings_tab, SettingsTab::Updates);
  EXPECT_TRUE(gui->has("Download installer 1.1"));
}

// A feed with only this version and older ones: the settings card alone.
TEST_F(UpdatesTab, NoNewerReleaseDrawsOnlyTheSettingsCard) {
  serve_feed({publish("1.0.2602", "/dl/same.exe", installer_bytes(10)),
              publish("1.0.2601", "/dl/old.exe", installer_bytes(10))});
  auto gui = open_updates();
  check_now(*gui);
  EXPECT_TRUE(gui->has_text("Corvane is up to date."));
  EXPECT_FALSE(gui->items().any_text_contains("is available"));
  for (const WidgetInfo& w : gui->items().items()) EXPECT_FALSE(w.label.starts_with("Download and install")) << w.label;
  EXPECT_FALSE(gui->has("Release page"));
  EXPECT_FALSE(gui->has("\u2B06  Update available"));
}

TEST_F(UpdatesTab, WhileACheckRunsItsButtonIsDisabledAndItsErrorIsTheStatusLine) {
  HttpsRoute silent;
  silent.stall_before_answer = true;
  server.route("/updates/releases.json", silent);
  set_stall_limit(std::chrono::seconds(2));
  auto gui = open_updates();
  gui->click(CHECK);
  EXPECT_TRUE(gui->has_text("Checking for updates\u2026"));
  EXPECT_TRUE(gui->widget(CHECK).disabled);
  EXPECT_TRUE(gui->has("##checking"));
  // The feed stays silent past the time limit, and latest.json is not published.
  ASSERT_TRUE(frames_until(*gui, [&] { return !gui->app().update_job; }));
  gui->frame();
  EXPECT_TRUE(gui->has_text("could not reach the update server: The requested URL returned error: 404"));
  EXPECT_FALSE(gui->widget(CHECK).disabled);
  EXPECT_FALSE(gui->has("##checking"));
  EXPECT_FALSE(gui->has("\u2B06  Update available"));
  EXPECT_FALSE(gui->items().any_text_contains("is available"));
}

TEST_F(UpdatesTab, SeveralReleasesOfferARadioEachAndTheChosenOneIsDownloaded) {
  FeedEntry a = publish("1.2.0", "/dl/a.exe", installer_bytes(100));
  a.notes = "Notes of 1.2.0.";
  FeedEntry b = publish("1.1.0", "/dl/b.exe", installer_bytes(200));
  b.released = "2026-02-01";
  b.notes = "Notes of 1.1.0.";
  serve_feed({b, a});
  auto gui = open_updates();
  check_now(*gui);
  EXPECT_TRUE(gui->has_text("2 newer versions are available."));
  EXPECT_TRUE(gui->has("1.2.0   2026-03-01"));
  EXPECT_TRUE(gui->has("1.1.0   2026-02-01"));
  EXPECT_LT(gui->widget("1.2.0   2026-03-01").y0, gui->widget("1.1.0   2026-02-01").y0);  // newest first
  EXPECT_TRUE(gui->has_text("Notes of 1.2.0."));
  EXPECT_TRUE(gui->has("Download installer 1.2.0"));

  gui->click("1.1.0   2026-02-01");
  EXPECT_EQ(gui->app().selected_release, 1u);
  EXPECT_TRUE(gui->has_text("Corvane 1.2.0 is available"));
  EXPECT_TRUE(gui->has_text("Notes of 1.1.0."));
  EXPECT_FALSE(gui->has_text("Notes of 1.2.0."));
  gui->click("Download installer 1.1.0");
  ASSERT_TRUE(frames_until(*gui, [&] { return !gui->app().download_job; }));
  EXPECT_EQ(server.requests().back(), "/dl/b.exe");

  // A new result starts again with the newest release.
  check_now(*gui);
  EXPECT_EQ(gui->app().selected_release, 0u);
  EXPECT_TRUE(gui->has("Download installer 1.2.0"));
}

TEST_F(UpdatesTab, DownloadProgressIsShownOnlyWhenTheLengthIsKnown) {
  const std::string body = installer_bytes(1024 * 1024);
  set_stall_limit(std::chrono::seconds(2));
  struct Case {
    bool declare_length;
    const char* shown;  // the bar's text once half of the body has arrived
  };
  for (const Case& c : {Case{true, "50%"}, Case{false, "0%"}}) {
    SCOPED_TRACE(c.declare_length);
    HttpsRoute half;
    half.declare_length = c.declare_length;
    half.stall_after = body.size() / 2;
    const std::string path = c.declare_length ? "/dl/with-length.exe" : "/dl/without-length.exe";
    serve_feed({publish("1.1", path, body, half)});
    auto gui = open_updates();
    check_now(*gui);
    gui->click("Download installer 1.1");
    EXPECT_FALSE(gui->has("Download installer 1.1"));  // no buttons while it runs
    EXPECT_FALSE(gui->has("Release page"));
    ASSERT_TRUE(gui->has("##download")) << gui->items().dump();

    // Every frame until the time limit ends the download shows the bar and its text;
    // once half of the body is in, the text says how much when the length is known.
    std::vector<std::string> texts;
    ASSERT_TRUE(frames_until(*gui, [&] {
      if (!gui->app().download_job) return true;
      for (const WidgetInfo& w : gui->items().items()) {
        if (w.kind == WidgetInfo::Kind::Text && w.label.ends_with("%")) texts.push_back(w.label);
      }
      return false;
    }));
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), c.shown);
    if (!c.declare_length) {
      EXPECT_EQ(std::count(texts.begin(), texts.end(), "0%"), std::ssize(texts));
    }

    gui->frame();
    ASSERT_TRUE(gui->app().status_message);
    EXPECT_TRUE(gui->has_text(gui->app().status_message->text));
    EXPECT_TRUE(gui->app().status_message->text.starts_with("download failed: Operation too slow"))
        << gui->app().status_message->text;
    EXPECT_TRUE(gui->has("Download installer 1.1"));  // it can be tried again
    EXPECT_TRUE(temp_entries().empty());
  }
}

TEST_F(UpdatesTab, AnInstallerThatDoesNotMatchItsChecksumIsReportedAndNotKept) {
  FeedEntry release = publish("1.1", "/dl/setup.exe", installer_bytes(300 * 1024));
  release.sha256 = sha256_hex("something else");
  serve_feed({release});
  auto gui = open_updates();
  check_now(*gui);
  gui->click("Download installer 1.1");
  ASSERT_TRUE(frames_until(*gui, [&] { return !gui->app().download_job; }));
  gui->frame();
  ASSERT_TRUE(gui->app().status_message);
  EXPECT_FALSE(gui->app().status_message->ok);
  EXPECT_EQ(gui->app().status_message->text, MISMATCH);
  EXPECT_TRUE(gui->has_text(MISMATCH));  // in the bottom bar
  EXPECT_TRUE(gui->has("Download installer 1.1"));
  EXPECT_FALSE(gui->has("Open installer folder"));
  EXPECT_TRUE(temp_entries().empty());
}

TEST_F(UpdatesTab, AVerifiedInstallerIsKeptWhereWindowsInstallersCannotRunAndTheDesktopOpensItsFolder) {
  // xdg-open, found on PATH, records what it was asked to open.
  const fs::path opened = dir.path() / "opened";
  write_script(dir.path() / "fakebin" / "xdg-open", "printf '%s\\n' \"$@\" > '" + opened.string() + ".new' && mv '" +
                                                        opened.string() + ".new' '" + opened.string() + "'");
  vars.set("PATH", (dir.path() / "fakebin").string() + ":/usr/bin:/bin");
  const std::string body = installer_bytes(256 * 1024);
  serve_feed({publish("1.1", "/dl/CorvaneSetup-1.1.exe", body)});
  auto gui = open_updates();
  check_now(*gui);
  EXPECT_TRUE(
      gui->has_text("Windows installers cannot be started on this system: the installer is downloaded, "
                    "checked against its SHA-256 and kept in a folder you can open."));
  gui->click("Download installer 1.1");
  ASSERT_TRUE(frames_until(*gui, [&] { return !gui->app().download_job; }));
  gui->frame();

  ASSERT_TRUE(gui->app().kept_installer);
  const fs::path kept = *gui->app().kept_installer;
  EXPECT_EQ(kept.filename(), "CorvaneSetup-1.1.exe");
  EXPECT_EQ(kept.parent_path().parent_path(), temp());
  EXPECT_EQ(read_whole_file(kept).value_or(""), body);
  // The download succeeded: said in green, with the installer's place, in the bottom bar
  // and on the release card beside the button that opens its folder.
  const std::string outcome =
      "The installer was downloaded and matches its published SHA-256. It is saved as " + kept.string() + ".";
  EXPECT_TRUE(gui->app().status_message->ok);
  EXPECT_EQ(gui->app().status_message->text, outcome);
  EXPECT_TRUE(gui->has_text(outcome));
  const WidgetInfo* place = gui->items().find_text("Downloaded and checked against its SHA-256: " + kept.string());
  ASSERT_NE(place, nullptr) << gui->items().dump();
  EXPECT_GT(place->y0, gui->widget("Open installer folder").y0);
  EXPECT_TRUE(gui->has("Download installer 1.1"));  // it can be fetched again
  // The place wraps inside the card, also in the narrowest window (tall enough to show it).
  gui->resize(ImVec2(860, 900));
  gui->frame(2);
  const WidgetInfo* narrow = gui->items().find_text("Downloaded and checked against its SHA-256: " + kept.string());
  ASSERT_NE(narrow, nullptr);
  EXPECT_LE(narrow->x1, 860 - 28 - 16) << gui->items().dump();

  gui->click("Open installer folder");
  ASSERT_TRUE(eventually([&] { return read_whole_file(opened).has_value(); }, std::chrono::seconds(10)));
  EXPECT_EQ(read_whole_file(opened).value_or(""), kept.parent_path().string() + "\n");

  // An https release page opens in the browser.
  fs::remove(opened);
  gui->click("Release page");
  ASSERT_TRUE(eventually([&] { return read_whole_file(opened).has_value(); }, std::chrono::seconds(10)));
  EXPECT_EQ(read_whole_file(opened).value_or(""), server.url("/dl/CorvaneSetup-1.1.exe") + "\n");
}

TEST_F(UpdatesTab, OnlyHttpsAddressesAreUsed) {
  const std::string plain_source = "http://127.0.0.1:" + std::to_string(server.port()) + "/updates/";
  auto gui = open_updates();
  gui->replace_text("##Update source", plain_source);
  gui->click("Apply");
  EXPECT_EQ(gui->app().app_settings.updates_url, plain_source);
  check_now(*gui);
  EXPECT_TRUE(
      gui->has_text("could not reach the update server: " + plain_source + "latest.json is not an https address"))
      << gui->items().dump();
  EXPECT_TRUE(server.requests().empty());

  // A feed whose release points at plain http: neither its page nor its installer is opened.
  const std::string plain_installer = "http://127.0.0.1:" + std::to_string(server.port()) + "/dl/setup.exe";
  serve_feed({{"1.1", plain_installer, sha256_hex("x"), "2026-03-01", ""}});
  gui->replace_text("##Update source", source());
  gui->click("Apply");
  check_now(*gui);
  gui->click("Release page");
  EXPECT_TRUE(gui->has_text("The release page was not opened because its address is not https."));
  gui->click("Download installer 1.1");
  ASSERT_TRUE(frames_until(*gui, [&] { return !gui->app().download_job; }));
  gui->frame();
  EXPECT_TRUE(gui->has_text("The update must be downloaded over HTTPS."));
  EXPECT_EQ(server.requests(), (std::vector<std::string>{"/updates/releases.json"}));
}

TEST_F(UpdatesTab, TheSourceFieldAndTheAutomaticCheckBoxAreSavedAtOnce) {
  auto gui = open_updates();
  // Apply is offered while the trimmed field differs from the source in use.
  gui->replace_text("##Update source", "  https://mirror.example/updates/ ");
  EXPECT_FALSE(gui->widget("Apply").disabled);
  gui->click("Apply");
  EXPECT_EQ(app_settings_text(), "updates_url = \"https://mirror.example/updates/\"\ncheck_automatically = false\n");
  EXPECT_TRUE(gui->widget("Apply").disabled);
  EXPECT_EQ(gui->app().update_source_text, "  https://mirror.example/updates/ ");

  // An empty field brings the built-in source back; the empty field still differs from it.
  gui->replace_text("##Update source", "");
  EXPECT_FALSE(gui->widget("Apply").disabled);
  gui->click("Apply");
  EXPECT_FALSE(gui->app().app_settings.updates_url);
  EXPECT_EQ(app_settings_text(), "check_automatically = false\n");
  EXPECT_FALSE(gui->widget("Apply").disabled);

  gui->click("Check for updates automatically when Corvane Settings opens (once a day)");
  EXPECT_TRUE(gui->app().app_settings.check_automatically);
  EXPECT_EQ(app_settings_text(), "check_automatically = true\n");
}

TEST_F(UpdatesTab, OnlyTheAppliedSourceIsUsedAndTheBuiltInOneCanBeChosenExplicitly) {
  serve_feed({publish("1.1", "/dl/setup.exe", installer_bytes(10))});
  auto gui = open_updates();
  // The source in use, typed with white space around it: nothing to apply.
  gui->replace_text("##Update source", "  " + source() + " ");
  EXPECT_TRUE(gui->widget("Apply").disabled);

  // A source typed but not applied is not asked.
  gui->replace_text("##Update source", "https://elsewhere.invalid/updates/");
  EXPECT_FALSE(gui->widget("Apply").disabled);
  check_now(*gui);
  EXPECT_EQ(server.requests(), (std::vector<std::string>{"/updates/releases.json"}));
  EXPECT_TRUE(gui->has_text("1 newer version is available."));

  // The built-in address while another source is set: applied as an explicit source.
  const std::string built_in(BUILT_IN);
  gui->replace_text("##Update source", built_in);
  EXPECT_FALSE(gui->widget("Apply").disabled);
  gui->click("Apply");
  EXPECT_EQ(gui->app().app_settings.updates_url, built_in);
  EXPECT_EQ(app_settings_text(),
            "updates_url = \"" + built_in + "\"\ncheck_automatically = false\nlast_check = \"" + utc_today() + "\"\n");

  // Without an explicit source the built-in one is in use: typing it leaves "Apply" off.
  gui->replace_text("##Update source", "");
  gui->click("Apply");
  EXPECT_FALSE(gui->app().app_settings.updates_url);
  gui->replace_text("##Update source", built_in);
  EXPECT_TRUE(gui->widget("Apply").disabled);
}

// The longest text of the last frame.
std::size_t longest_text(const GuiHarness& gui) {
  std::size_t n = 0;
  for (const WidgetInfo& w : gui.items().items()) n = std::max(n, w.label.size());
  return n;
}

// What a hostile or broken feed sends is drawn bounded: a 9 MiB string in place of the
// list, huge notes and versions, 45,000 releases.
TEST_F(UpdatesTab, AHostileFeedIsDrawnBounded) {
  server.route("/updates/releases.json", answer(R"({"releases": ")" + std::string(9 * 1024 * 1024, 'A') + R"("})"));
  auto gui = open_updates();
  check_now(*gui);
  const WidgetInfo* status = nullptr;
  for (const WidgetInfo& w : gui->items().items()) {
    if (w.label.starts_with("releases.json is not valid: ")) status = &w;
  }
  ASSERT_NE(status, nullptr) << gui->items().dump();
  EXPECT_LE(status->label.size(), SHOWN_ERROR_BYTES + 3);
  EXPECT_LE(longest_text(*gui), SHOWN_ERROR_BYTES + 3);

  // One release with a version and notes of megabytes, and many lines.
  std::string notes;
  for (int i = 0; i < 100000; ++i) notes += "line " + std::to_string(i) + "\\n";
  FeedEntry huge = publish("1.1." + std::string(1024 * 1024, '7'), "/dl/huge.exe", installer_bytes(10));
  huge.notes = notes;
  serve_feed({huge});
  check_now(*gui);
  EXPECT_TRUE(gui->has_text("1 newer version is available."));
  EXPECT_LE(longest_text(*gui), SHOWN_NOTES_BYTES + 3);
  EXPECT_TRUE(gui->items().any_text_contains("line 0\nline 1\n"));
  EXPECT_FALSE(gui->items().any_text_contains("line 40\n"));
  EXPECT_TRUE(gui->items().any_text_contains("Corvane 1.1.777"));

  // 45,000 newer releases: the newest ten as radios, the rest counted.
  std::string many = R"({"releases": [)";
  for (int i = 0; i < 45000; ++i) {
    if (i > 0) many += ",";
    many += fmt::format(R"({{"version": "2.{}", "url": "{}", "sha256": "00", "released": "2026-03-01"}})", i,
                        server.url("/dl/x.exe"));
  }
  server.route("/updates/releases.json", answer(many + "]}"));
  check_now(*gui);
  EXPECT_TRUE(gui->has_text("45000 newer versions are available."));
  EXPECT_TRUE(gui->has_text("Corvane 2.44999 is available"));
  std::size_t radios = 0;
  for (const WidgetInfo& w : gui->items().items())
    radios += w.kind == WidgetInfo::Kind::Item && w.label.ends_with("   2026-03-01");
  EXPECT_EQ(radios, SHOWN_RELEASES);
  EXPECT_TRUE(gui->has("2.44990   2026-03-01"));
  EXPECT_FALSE(gui->has("2.44989   2026-03-01"));
  EXPECT_TRUE(gui->has_text("44990 older versions are not listed."));
  gui->click("2.44990   2026-03-01");
  EXPECT_TRUE(gui->has("Download installer 2.44990"));
}

// A redirect to a 30,000-character http address: the failure in the bottom bar is
// short, and Save, Revert and Dismiss stay in the window.
TEST_F(UpdatesTab, ALongRedirectLeavesTheBottomBarUsable) {
  HttpsRoute far;
  far.status = 302;
  far.location = "http://127.0.0.1:9/" + std::string(30000, 'a');
  server.route("/dl/far.exe", far);
  serve_feed({{"1.1", server.url("/dl/far.exe"), sha256_hex("x"), "2026-03-01", ""}});
  write_config("name = \"desk\"\n[server]\n");  // saved: "Dismiss" once nothing is unsaved
  auto gui = open_updates();
  gui->app().config.clipboard.max_bytes = 77;  // an unsaved change: Save and Revert show too
  check_now(*gui);
  gui->click("Download installer 1.1");
  ASSERT_TRUE(frames_until(*gui, [&] { return !gui->app().download_job; }));
  gui->frame(2);
  ASSERT_TRUE(gui->app().status_message);
  const std::string& text = gui->app().status_message->text;
  EXPECT_LE(text.size(), SHOWN_ERROR_BYTES + 3);
  EXPECT_TRUE(text.starts_with("download failed: the server redirected to http://127.0.0.1:9/aaa")) << text;
  for (const char* button : {"Save", "Revert"}) {
    const WidgetInfo& b = gui->widget(button);
    EXPECT_GE(b.x0, 220.0f) << button;  // right of the navigation
    EXPECT_LE(b.x1, 1120.0f) << button;
    EXPECT_LE(b.y1, 740.0f) << button;
  }
  gui->app().config.clipboard.max_bytes = 16777216;
  gui->frame(2);
  const WidgetInfo& dismiss = gui->widget("Dismiss");
  EXPECT_GE(dismiss.x0, 220.0f);
  EXPECT_LE(dismiss.x1, 1120.0f);
}

// A feed that sends two bytes a second: the check shows "Cancel", which ends it at once;
// so does the download's.
TEST_F(UpdatesTab, ASlowCheckOrDownloadCanBeCancelled) {
  HttpsRoute slow = answer(std::string(1000, ' ') + feed_json({}));
  slow.drip_every = std::chrono::milliseconds(500);
  server.route("/updates/releases.json", slow);
  // As in the program: bytes keep coming, so the stall limit never ends these.
  for (HttpsPolicy* p : {&host.feed_policy, &host.installer_policy}) p->stall_timeout = std::chrono::seconds(60);
  env.start_update_check = [policy = host.feed_policy](SettingsApp& app) { start_update_check(app, policy); };
  host.load_environment = env;
  auto gui = open_updates();
  gui->click(CHECK);
  ASSERT_TRUE(gui->has("Cancel##check")) << gui->items().dump();
  ASSERT_TRUE(frames_until(*gui, [&] { return !server.requests().empty(); }));
  gui->click("Cancel##check");
  EXPECT_FALSE(gui->app().update_job);
  EXPECT_TRUE(gui->has_text("The update check was cancelled."));
  EXPECT_FALSE(gui->widget(CHECK).disabled);
  EXPECT_FALSE(gui->has("##checking"));

  const std::string body = installer_bytes(100 * 1024);
  HttpsRoute slow_installer;
  slow_installer.drip_every = std::chrono::milliseconds(500);
  serve_feed({publish("1.1", "/dl/slow.exe", body, slow_installer)});
  check_now(*gui);
  gui->click("Download installer 1.1");
  ASSERT_TRUE(frames_until(*gui, [&] { return gui->has("Cancel##download") && !temp_entries().empty(); }));
  EXPECT_TRUE(gui->has("##download"));
  gui->click("Cancel##download");
  EXPECT_FALSE(gui->app().download_job);
  EXPECT_TRUE(gui->has_text(std::string(DOWNLOAD_CANCELLED)));
  EXPECT_TRUE(gui->has("Download installer 1.1"));
  // The download's thread removes what it wrote.
  ASSERT_TRUE(frames_until(*gui, [&] { return temp_entries().empty(); }));
}

// A build that names no update source: nothing is asked at start, even when checking
// by itself is on, and the tab says that no source is set.
TEST_F(UpdatesTab, WithoutABuiltInSourceNothingIsAskedAndTheTabSaysSo) {
  env.default_updates_url = [] { return std::string(); };
  host.load_environment = env;
  write_app_settings_file("check_automatically = true\n");
  auto gui = open_updates();
  EXPECT_FALSE(gui->app().update_job);
  EXPECT_TRUE(gui->has_text(NO_SOURCE));
  EXPECT_EQ(gui->app().update_source_text, "");
  EXPECT_TRUE(gui->widget("Apply").disabled);
  // The check could only say that again: its button is off, and says why when pointed at.
  EXPECT_TRUE(gui->widget(CHECK).disabled);
  const WidgetInfo check = gui->widget(CHECK);
  gui->move_to(check.cx(), check.cy());
  gui->frame();
  gui->frame_after(gui->last_delay().count() / 1000.0f);
  EXPECT_TRUE(gui->has_text("Enter an update source below and click Apply first."));
  gui->click(CHECK);
  EXPECT_FALSE(gui->app().update_result);
  EXPECT_TRUE(gui->has_text(NO_SOURCE));
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(app_settings_text(), "check_automatically = true\n");

  // A source the user enters is used.
  serve_feed({publish("1.1", "/dl/setup.exe", installer_bytes(10))});
  gui->replace_text("##Update source", source());
  gui->click("Apply");
  EXPECT_FALSE(gui->widget(CHECK).disabled);
  EXPECT_FALSE(gui->has_text(NO_SOURCE));
  check_now(*gui);
  EXPECT_TRUE(gui->has_text("1 newer version is available."));
}

TEST_F(UpdatesTab, TheAutomaticCheckRunsOncePerUtcDay) {
  serve_feed({publish("1.1", "/dl/setup.exe", installer_bytes(10))});
  const auto requests = [&] { return std::ssize(server.requests()); };
  struct Case {
    std::string last_check;  // in the state file; empty: none
    bool checks;
  };
  const std::string today = utc_today();
  for (const Case& c : {Case{"", true}, Case{today, false}, Case{"2000-01-01", true}}) {
    SCOPED_TRACE(c.last_check);
    write_app_settings_file("updates_url = \"" + source() + "\"\ncheck_automatically = true\n" +
                            (c.last_check.empty() ? "" : "last_check = \"" + c.last_check + "\"\n"));
    const auto before = requests();
    auto gui = open_updates();
    EXPECT_EQ(gui->app().update_job != nullptr || gui->app().update_result.has_value(), c.checks);
    ASSERT_TRUE(frames_until(*gui, [&] { return !gui->app().update_job; }));
    gui->frame();
    EXPECT_EQ(requests() > before, c.checks);
    EXPECT_EQ(gui->has_text("1 newer version is available."), c.checks);
    if (!c.checks) {
      EXPECT_TRUE(gui->has_text("Last checked " + today + "."));
    }
    EXPECT_EQ(app_settings_text(),
              "updates_url = \"" + source() + "\"\ncheck_automatically = true\nlast_check = \"" + today + "\"\n");

    // Revert reloads everything but starts no second check today.
    gui->click("Revert");
    gui->frame(3);
    EXPECT_FALSE(gui->app().update_job);
    EXPECT_EQ(requests() > before, c.checks);
  }
}

}  // namespace
}  // namespace corvane::settings::testing
