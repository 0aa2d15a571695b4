// The window's plain rules: the command line, the redraw policy, the navigation
// caption, the widths, the clipboard size field, the update texts and the component
// list.
#include <gtest/gtest.h>

#include <chrono>
#include <limits>

#include "gui/central_panel.hpp"
#include "gui/frame_update.hpp"
#include "gui/logo.hpp"
#include "gui/navigation.hpp"
#include "gui/settings_main.hpp"
#include "pages/about_section.hpp"
#include "pages/clipboard_files_page.hpp"
#include "pages/general_tab.hpp"
#include "pages/overview_page.hpp"
#include "pages/settings_page.hpp"
#include "pages/updates_tab.hpp"
#include "paths/open_shell.hpp"

namespace corvane::settings {
namespace {
using namespace std::chrono_literals;

// The argument after the first exact "--config" is the path, even when it looks like an option
// itself, as "--docs" does. The "=" form, other letter case and a missing value all give no path.
TEST(ConfigArgument, TheFirstConfigOptionCountsWithWhateverFollowsIt) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::filesystem::path> path;
  };
  const Case cases[] = {
      {{"corvane-settings", "--config", "A", "--config", "B"}, "A"},
      {{"corvane-settings", "--config", "--docs"}, "--docs"},
      {{"corvane-settings", "--config=/x/c.toml"}, std::nullopt},
      {{"corvane-settings", "--config"}, std::nullopt},
      {{"corvane-settings", "--CONFIG", "A"}, std::nullopt},
      {{"--config", "first"}, "first"},  // the program's own path is walked too
      {{"corvane-settings"}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(config_path_from_args(c.args), c.path) << c.args.back();
}

TEST(RedrawPolicy, AJobAsksForFramesEveryTenthOfASecondOtherwiseEveryThreeSeconds) {
  SettingsApp app;
  EXPECT_EQ(next_frame_delay(app), 3000ms);
  // An empty slot is enough, since the delay depends on a job being set and not on what it holds.
  // Each job is reset before the next is set, so every one is shown to shorten the delay by
  // itself.
  app.probe_job = std::make_shared<JobSlot<ProbeResult>>();
  EXPECT_EQ(next_frame_delay(app), 100ms);
  app.probe_job.reset();
  app.download_job = std::make_shared<JobSlot<DownloadResult>>();
  EXPECT_EQ(next_frame_delay(app), 100ms);
  app.download_job.reset();
  app.update_job = std::make_shared<JobSlot<UpdateResult>>();
  EXPECT_EQ(next_frame_delay(app), 100ms);
}

// The limit is strict: at exactly 3000 ms the status still counts as fresh, at 3001 ms it is due.
// A status never fetched is due at once. The time is passed in, so the test does not sleep.
TEST(RedrawPolicy, TheStatusIsRefreshedWhenMoreThanThreeSecondsOld) {
  SettingsApp app;
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(status_refresh_due(app, t0));
  app.last_refresh = t0;
  EXPECT_FALSE(status_refresh_due(app, t0 + 3000ms));
  EXPECT_TRUE(status_refresh_due(app, t0 + 3001ms));
}

TEST(NavigationCaption, VersionRoleAndServiceState) {
  struct Case {
    bool server;
    std::string service;
    std::string caption;
  };
  // An empty state, not known yet, leaves the service part out. Only the exact word "Running"
  // reads as running; "running" in lowercase, an error text or anything else tried here reads as
  // stopped.
  const Case cases[] = {
      {true, "", "Version 1.0.2602  \u00B7  Server"},
      {false, "Running", "Version 1.0.2602  \u00B7  Client  \u00B7  Service running"},
      {true, "running", "Version 1.0.2602  \u00B7  Server  \u00B7  Service stopped"},
      {true, "not installed", "Version 1.0.2602  \u00B7  Server  \u00B7  Service stopped"},
      {true, "could not run corvane: no such file", "Version 1.0.2602  \u00B7  Server  \u00B7  Service stopped"},
  };
  for (const Case& c : cases) EXPECT_EQ(navigation_caption(c.server, c.service), c.caption) << c.service;
}

// Too narrow for the whole caption: broken between its parts only, never inside one.
TEST(NavigationCaption, LinesBreakOnlyBetweenParts) {
  // 16 for the version, 6 for "Server", 15 for the service part, and two separators of 6 bytes
  // each, as the dot takes 2 bytes in UTF-8 and has two spaces on either side: 16 + 6 + 6 + 6 + 15
  // = 49.
  const std::string caption = "Version 1.0.2602  \u00B7  Server  \u00B7  Service stopped";  // 49 bytes
  // Stands in for the font's measuring, so a width in the table is simply a number of bytes.
  const auto bytes = [](std::string_view t) { return static_cast<float>(t.size()); };
  using Lines = std::vector<std::string>;
  // At 40 the first two parts take 16 + 6 + 6 = 28 and stay together, while the third would make
  // 49. At 20 neither pair fits, 28 and 27 being too wide. At 5 no part fits, yet each stays whole
  // on its own line. The separator is dropped where a line breaks.
  const struct {
    float width;
    Lines lines;
  } cases[] = {
      {49, {caption}},
      {40, {"Version 1.0.2602  \u00B7  Server", "Service stopped"}},
      {20, {"Version 1.0.2602", "Server", "Service stopped"}},
      {5, {"Version 1.0.2602", "Server", "Service stopped"}},
  };
  for (const auto& c : cases) EXPECT_EQ(caption_lines(caption, c.width, bytes), c.lines) << c.width;
  EXPECT_EQ(caption_lines("Version 1.0.2602", 5, bytes), Lines{"Version 1.0.2602"});
}

// The order matters as well as the entries, since whole lists are compared; a client's list is the
// server's without "Screen layout".
TEST(NavigationEntries, ScreenLayoutOnlyForAServer) {
  std::vector<std::string> server, client;
  for (const NavEntry& e : navigation_entries(true)) server.push_back(e.label);
  for (const NavEntry& e : navigation_entries(false)) client.push_back(e.label);
  EXPECT_EQ(server, (std::vector<std::string>{"Overview", "Screen layout", "Pairing", "Clipboard & files",
                                              "Documentation", "Settings"}));
  EXPECT_EQ(client,
            (std::vector<std::string>{"Overview", "Pairing", "Clipboard & files", "Documentation", "Settings"}));
}

// Goes through the four states in turn: no check made, a failed check, a check that found nothing,
// and one that found a release. An error holds no list, so it must be told apart before the list
// is looked at.
TEST(UpdateButton, OnlyForANonEmptyListOfReleases) {
  SettingsApp app;
  EXPECT_FALSE(update_available(app));
  app.update_result = UpdateResult(std::unexpect, "feed unreachable");
  EXPECT_FALSE(update_available(app));
  app.update_result = UpdateResult(std::vector<Release>{});
  EXPECT_FALSE(update_available(app));
  app.update_result = UpdateResult(std::vector<Release>{Release{"1.0.2700", "", "", "", ""}});
  EXPECT_TRUE(update_available(app));
}

TEST(Widths, PageAndSettingsContent) {
  // The content follows the room it is given only up to a limit: 844 gives 828, but 2000 gives no
  // more than 980 for a page and 760 for the settings.
  EXPECT_FLOAT_EQ(page_content_width(844), 828);
  EXPECT_FLOAT_EQ(page_content_width(2000), 980);
  EXPECT_FLOAT_EQ(settings_content_width(400), 300);
  EXPECT_FLOAT_EQ(settings_content_width(828), 602);
  EXPECT_FLOAT_EQ(settings_content_width(2000), 760);
}

// One MiB is 1048576 bytes, so 16777216 shows as 16, but 100 bytes show as 1, not as a fraction.
// Showing and storing are therefore not exact opposites: storing that 1 gives 1048576 bytes, not
// 100.
TEST(ClipboardSize, ShownInMebibytesAndStoredByTruncation) {
  EXPECT_DOUBLE_EQ(clipboard_mb_shown(16777216), 16);
  EXPECT_DOUBLE_EQ(clipboard_mb_shown(100), 1);
  EXPECT_DOUBLE_EQ(clipboard_mb_shown(1073741824), 1024);
  EXPECT_EQ(clipboard_bytes_for(32), 33554432u);
  EXPECT_EQ(clipboard_bytes_for(1.5), 1572864u);
  // The product is about 1048576.1 and the fraction is cut off.
  EXPECT_EQ(clipboard_bytes_for(1.0000001), 1048576u);
  // Converting a negative, NaN or too large double to an unsigned integer is undefined in C++, so
  // these need handling before the cast: the first two become 0 and 1e300 becomes the largest
  // value.
  EXPECT_EQ(clipboard_bytes_for(-3), 0u);
  EXPECT_EQ(clipboard_bytes_for(std::numeric_limits<double>::quiet_NaN()), 0u);
  EXPECT_EQ(clipboard_bytes_for(1e300), std::numeric_limits<std::uint64_t>::max());
}

TEST(ClipboardSize, ANoteWhereOneMessageCannotCarryTheLimit) {
  const char* const note =
      "One clipboard message carries about 8 MiB, so larger items stay on the computer they were copied on.";
  const struct {
    // The boundary is 8 MiB, 8 x 1048576 = 8388608 bytes: that limit itself gets no note, one byte
    // more does.
    std::uint64_t max_bytes;
    bool noted;
  } cases[] = {{100, false}, {8388608, false}, {8388609, true}, {16777216, true}, {268435456, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(clipboard_limit_note(c.max_bytes), c.noted ? std::optional<std::string>(note) : std::nullopt)
        << c.max_bytes;
  }
}

// Only the ends are trimmed, so the space in "a b" stays. The wide space U+3000 counts as blank
// too, which a trim of ASCII spaces alone would miss. A blank field gives no value at all instead
// of an empty path.
TEST(DownloadFolder, TrimmedAndAbsentWhenBlank) {
  EXPECT_EQ(download_dir_for("  D:\\Inbox \t"), "D:\\Inbox");
  EXPECT_EQ(download_dir_for("a b"), "a b");
  EXPECT_EQ(download_dir_for(" \u3000 "), std::nullopt);
  EXPECT_EQ(download_dir_for(""), std::nullopt);
  EXPECT_STREQ(download_folder_hint(true), "C:\\Users\\Public\\Downloads\\Corvane");
  EXPECT_STREQ(download_folder_hint(false), "~/Downloads/Corvane");
}

TEST(GeneralTab, LockKeyAndLogLevelLabels) {
  EXPECT_EQ(lock_key_label(71), "Scroll Lock");
  EXPECT_EQ(lock_key_label(72), "Pause / Break");
  EXPECT_EQ(lock_key_label(73), "Insert");
  EXPECT_EQ(lock_key_label(69), "F12");
  // A code without a name of its own still gets a label: 70, between F12 at 69 and Scroll Lock at
  // 71, reads as "Custom".
  EXPECT_EQ(lock_key_label(70), "Custom");
  for (const char* level : {"debug", "trace"}) EXPECT_EQ(log_level_label(level), LOG_DETAILED) << level;
  // The match is exact: "Debug" with a capital and "trace " with a trailing space both fall back
  // to the normal label, as does an empty level.
  for (const char* level : {"info", "warn", "Debug", "", "trace "})
    EXPECT_EQ(log_level_label(level), LOG_NORMAL) << level;
}

// A name can stand on more than one square, so the renaming may not stop at the first match.
// "Desk" differs in case, counts as another computer and keeps its name.
TEST(GeneralTab, RenamingMovesEverySquareOfTheOldName) {
  ServerConfig server;
  server.screens = {{"desk", 0, 0}, {"laptop", 1, 0}, {"desk", 0, 1}, {"Desk", 2, 0}};
  rename_layout_squares(server, "desk", "office");
  EXPECT_EQ(server.screens,
            (std::vector<ScreenPos>{{"office", 0, 0}, {"laptop", 1, 0}, {"office", 0, 1}, {"Desk", 2, 0}}));
}

TEST(Overview, ServiceAndComputerLines) {
  EXPECT_EQ(service_state_line(""), (DotText{color::muted, "Checking the service\u2026"}));
  EXPECT_EQ(service_state_line("Running"), (DotText{color::success, "Corvane service is running"}));
  EXPECT_EQ(service_state_line("not installed"), (DotText{color::error, "Corvane service: not installed"}));

  SettingsApp app;
  // The tablet is listed but has a blank fingerprint, which does not count as paired.
  app.form_server.trusted_clients = {{"laptop", std::string(64, 'a')}, {"tablet", ""}};
  app.status.connected = {{"laptop", true}, {"tablet", true}, {"phone", false}};
  EXPECT_EQ(computer_state_line(app, "laptop"), (DotText{color::success, "Connected"}));
  // Pairing is looked at before the connection: the tablet is reported as connected, yet the line
  // says it is not paired.
  EXPECT_EQ(computer_state_line(app, "tablet"), (DotText{color::warning, "Not paired yet"}));
  // Names are compared with their case, so "Laptop" matches no trusted client even though "laptop"
  // is both paired and connected.
  EXPECT_EQ(computer_state_line(app, "Laptop"), (DotText{color::warning, "Not paired yet"}));
  app.status.connected = {{"laptop", false}};
  EXPECT_EQ(computer_state_line(app, "laptop"), (DotText{color::muted, "Not connected"}));
  // Takes no name, unlike the line for a computer: the entry for laptop is present but false, so
  // it reads as not connected, and a true entry for desk then turns it to connected.
  EXPECT_EQ(server_state_line(app), (DotText{color::muted, "Not connected"}));
  app.status.connected = {{"desk", true}};
  EXPECT_EQ(server_state_line(app), (DotText{color::success, "Connected"}));
}

TEST(Components, EveryLinkOpensOverHttps) {
  // Without this check an empty list would pass, because the loop below would have nothing to
  // test.
  ASSERT_FALSE(components().empty());
  for (const Component& c : components()) {
    EXPECT_TRUE(is_https_url(c.url)) << c.name;
    EXPECT_FALSE(c.license.empty()) << c.name;
  }
}

TEST(UpdateStatusLine, FollowsTheCheck) {
  // Builds a successful check from version numbers alone; an empty list is still a result, and
  // differs from no result at all.
  const auto result = [](std::vector<std::string> versions) {
    std::vector<Release> releases;
    for (auto& v : versions) releases.push_back({v, "https://example.org/" + v, "", "", ""});
    return std::optional<UpdateResult>(std::move(releases));
  };
  struct Case {
    bool running;
    std::optional<std::string> last_check;
    std::optional<UpdateResult> result;
    std::string text;
  };
  // The cases show what takes precedence: a running check hides any earlier result, a result or
  // its error hides the date, and the date shows only when there is nothing else. One release gets
  // the singular wording, three the plural.
  const Case cases[] = {
      {false, std::nullopt, std::nullopt, "Not checked yet."},
      {false, "2026-03-01", std::nullopt, "Last checked 2026-03-01."},
      {true, "2026-03-01", std::nullopt, "Checking for updates\u2026"},
      {true, std::nullopt, result({"1.1"}), "Checking for updates\u2026"},
      {false, "2026-03-01", result({}), "Corvane is up to date."},
      {false, "2026-03-01", result({"1.1"}), "1 newer version is available."},
      {false, std::nullopt, result({"1.2", "1.1", "1.0.2603"}), "3 newer versions are available."},
      {false, "2026-03-01", UpdateResult(std::unexpected("No update source is set.")), "No update source is set."},
  };
  for (const Case& c : cases) {
    SettingsApp app;
    // Every case needs a source, or each would give the text about the missing one that is tested
    // further down.
    app.builtin_updates_url = "https://updates.example.org/corvane/updates/";
    if (c.running) app.update_job = std::make_shared<JobSlot<UpdateResult>>();
    app.app_settings.last_check = c.last_check;
    app.update_result = c.result;
    EXPECT_EQ(update_status_text(app), c.text);
  }
  // No source at all (a build that names none, and none chosen): said before any check.
  SettingsApp none;
  none.app_settings.last_check = "2026-03-01";
  // And what to do: the check button is disabled meanwhile.
  EXPECT_EQ(update_status_text(none),
            "No update source is set. Enter its address under Update source and click Apply to check for updates.");
  // The missing source outranks even the error of an earlier check, as it did the date above.
  none.update_result = UpdateResult(std::unexpected("could not reach the update server: timeout"));
  EXPECT_EQ(update_status_text(none),
            "No update source is set. Enter its address under Update source and click Apply to check for updates.");
  // The old error has to go first, since it would now be shown in place of the date. An address
  // chosen in the settings is enough as a source, with none built in.
  none.update_result.reset();
  none.app_settings.updates_url = "https://mirror.example/updates/";
  EXPECT_EQ(update_status_text(none), "Last checked 2026-03-01.");
  // An error text from a server is shown on one line, bounded.
  none.update_result = UpdateResult(std::unexpected("releases.json is not valid: " + std::string(100000, 'x') + "\n"));
  // The limit counts bytes: the 100000 characters of the error are cut to 403 at most.
  EXPECT_LE(update_status_text(none).size(), 403u);
}

TEST(DownloadButton, SaysWhatItDoesOnThisSystem) {
  EXPECT_EQ(download_button_prefix(true), "Download and install ");
  EXPECT_EQ(download_button_prefix(false), "Download installer ");
}

TEST(Logo, A256By256RgbaPngWithOnlyTheThreeChunks) {
  const auto png = logo_png();
  std::vector<std::string> chunks;
  // Starts behind the 8-byte PNG signature. The condition makes sure a whole length and type can
  // still be read, 4 bytes each.
  for (std::size_t at = 8; at + 8 <= png.size();) {
    // PNG stores the length with its highest byte first, and it counts the data alone.
    const std::uint32_t length = (png[at] << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
    chunks.emplace_back(reinterpret_cast<const char*>(&png[at + 4]), 4);
    // The step is 4 bytes of length, 4 of type, the data and 4 of checksum, hence 12 + length. A
    // chunk without data moves on by 12.
    at += 12 + length;
  }
  EXPECT_EQ(chunks, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  // IHDR comes first, so its fields have fixed places: 8 bytes of signature, 8 of length and type,
  // then 8 of width and height put the bit depth at byte 24 and the colour type at 25.
  EXPECT_EQ(png[8 + 8 + 8], 8);  // bit depth
  EXPECT_EQ(png[8 + 8 + 9], 6);  // colour type RGBA
  auto logo = decode_logo();
  ASSERT_TRUE(logo);
  EXPECT_EQ(logo->width, 256u);
  EXPECT_EQ(logo->height, 256u);
  EXPECT_EQ(logo->pixels.size(), 256u * 256 * 4);
  // The accent square fills the middle of the top edge; the corners stay clear.
  const auto at = [&](int x, int y) { return &logo->pixels[(std::size_t(y) * 256 + x) * 4]; };
  // Pixels lie row by row, four bytes each in the order red, green, blue, alpha, so index 3 is the
  // opacity and 0 means clear. For (128, 12) the first byte is (12 x 256 + 128) x 4 = 12800.
  EXPECT_EQ(at(0, 0)[3], 0);
  EXPECT_EQ(at(128, 12)[0], 0x63);
  EXPECT_EQ(at(128, 12)[1], 0x66);
  EXPECT_EQ(at(128, 12)[2], 0xF1);
}

}  // namespace
}  // namespace corvane::settings
