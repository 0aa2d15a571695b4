/*
 * Tests how the state of the settings program is built at start from the files on disk and a set
 * of replaceable environment functions. The fixture points all paths into a temporary directory
 * and supplies a fixed name, clock, monitor and update check, so a test writes a configuration,
 * loads it and compares the form fields. Several tests go on to turn the form back into
 * configuration text and parse it, since loading must not cause new links at the next save. The
 * last test swaps the fixed functions for the real ones, with an X display started for it.
 */
#include "state/load_app_state.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "corvane/core/config_writer.hpp"
#include "corvane/core/file_io.hpp"
#include "corvane/testing/temp_dir.hpp"
#include "corvane/testing/xvfb.hpp"
#include "paths/resolve_paths.hpp"
#include "printers.hpp"
#include "scoped_env.hpp"
#include "state/form_actions.hpp"
#include "state/update_actions.hpp"
#include "updates/app_settings_file.hpp"

namespace corvane::settings {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono;
using corvane::testing::TempDir;

// A clock just after midnight UTC on 2026-03-01.
const system_clock::time_point NOW = sys_days{2026y / 3 / 1} + minutes(5);

// GoogleTest makes a new fixture object for each test, so files, paths and the check counter never
// carry over from one test to the next.
class LoadAppState : public ::testing::Test {
 protected:
  LoadAppState() {
    // The configuration and data directories both lie under the temporary directory, so no test
    // touches the real settings of the user.
    paths = per_user_paths(std::nullopt, dir.path() / "config", dir.path() / "data");
    env.computer_name = [] { return std::string("desk"); };
    env.now = [] { return NOW; };
    env.arguments = {"/opt/corvane/corvane-settings"};
    env.monitors = [] { return std::vector<Monitor>{Monitor{"DP-1", {0, 0, 2560, 1440}, true}}; };
    // Two empty blocks are enough, since the tests look only at how many arrive.
    env.builtin_docs = [] { return std::vector<DocBlock>(2); };
    env.default_updates_url = [] { return std::string("https://updates.example/corvane"); };
    // An empty string is a value and not a missing one, so it is returned as it is and means there
    // is no update source; only an absent setting falls back to the default.
    env.effective_updates_url = [](const SettingsApp& app) {
      return app.app_settings.updates_url.value_or("https://updates.example/corvane");
    };
    // Stands in for the network check: it counts the start and records today's date in UTC. It
    // captures the fixture, so env must not be used after the fixture is gone.
    env.start_update_check = [this](SettingsApp& app) {
      ++checks_started;
      app.app_settings.last_check = utc_date(NOW);
    };
  }

  // An ASSERT needs a function returning void and leaves only this helper, so a test whose write
  // failed carries on and then fails on its own expectations.
  void write_config(const std::string& text) {
    // The directory does not exist at first, and the first start test checks that loading does not
    // create the file itself.
    fs::create_directories(paths.config_file.parent_path());
    ASSERT_FALSE(write_whole_file(paths.config_file, text));
  }

  TempDir dir;
  Paths paths;
  LoadEnvironment env;
  int checks_started = 0;
};

// With no file, the form is this computer as a server, alone at (0, 0). There is no load error,
// because a missing file is the normal first start.
TEST_F(LoadAppState, FirstStartWithoutAConfiguration) {
  SettingsApp app = load_app_state(paths, env);
  Config defaults;
  defaults.name = "desk";
  // Makes the section present with its default values; without it config.server would be empty and
  // the next line would have nothing to write into.
  defaults.server = ServerConfig{};
  defaults.server->screens = {{"desk", 0, 0}};
  EXPECT_EQ(app.config, defaults);
  EXPECT_FALSE(app.load_error.has_value());
  EXPECT_EQ(app.form_name, "desk");
  EXPECT_TRUE(app.is_server);
  EXPECT_EQ(app.form_server.screens, (std::vector<ScreenPos>{{"desk", 0, 0}}));
  EXPECT_TRUE(app.form_server.trusted_clients.empty());
  EXPECT_EQ(app.form_server_address, "");
  EXPECT_FALSE(app.form_server_fingerprint.has_value());
  // The saved text is empty while the form already has content, and that difference is what makes
  // the form count as unsaved.
  EXPECT_EQ(app.saved_text, "");
  EXPECT_TRUE(has_unsaved_changes(app)) << "Save is offered at once";
  EXPECT_EQ(app.page, Page::Overview);
  EXPECT_EQ(app.settings_tab, SettingsTab::General);
  ASSERT_TRUE(app.status.own_fingerprint.has_value()) << app.status.own_fingerprint.error();
  EXPECT_EQ(app.status.own_fingerprint->size(), 64u);
  // Loading does write an identity, since the own fingerprint needs one, and yet it must leave the
  // configuration file alone.
  EXPECT_TRUE(fs::exists(paths.identity_dir / "key.der"));
  EXPECT_EQ(app.own_monitors.size(), 1u);
  EXPECT_EQ(app.doc_blocks.size(), 2u);
  EXPECT_EQ(app.update_source_text, "https://updates.example/corvane");
  EXPECT_EQ(checks_started, 1) << "no check yet today";
  EXPECT_EQ(app.app_settings.last_check, "2026-03-01");
  EXPECT_FALSE(app.last_refresh.has_value());
  EXPECT_FALSE(app.status_message.has_value());
  EXPECT_FALSE(fs::exists(paths.config_file)) << "loading writes no configuration";
}

TEST_F(LoadAppState, FormFromTheSections) {
  // In the links row, tablet has desk at its bottom edge, so tablet goes above desk at (0, -1).
  // Trust rows that exist are kept and the other computers get an empty one, but desk gets none
  // for itself. In the last row, a on two cells gets a single trust row, and A does not count as
  // a. desk lands on (-2, 0) because (-1, 0) touches the cell at 0 and (2, 0) the cell at 1.
  const struct {
    const char* what;
    std::string toml;
    bool is_server;
    std::vector<ScreenPos> grid;
    std::vector<TrustedPeer> trusted;
  } cases[] = {
      {"client only",
       "name = \"laptop\"\n[client]\nserver = \"desk:1\"\nserver_fingerprint = \"ab\"\n",
       false,
       {{"laptop", 0, 0}},
       {}},
      {"neither section", "name = \"pc\"\n", true, {{"pc", 0, 0}}, {}},
      {"grid from links, a row per computer",
       "name = \"desk\"\n[server]\n[[server.links]]\nfrom = \"desk\"\nedge = \"right\"\nto = \"laptop\"\n"
       "[[server.links]]\nfrom = \"tablet\"\nedge = \"bottom\"\nto = \"desk\"\n"
       "[[server.trusted_clients]]\nname = \"laptop\"\nfingerprint = \"f\"\n",
       true,
       {{"desk", 0, 0}, {"laptop", 1, 0}, {"tablet", 0, -1}},
       {{"laptop", "f"}, {"tablet", ""}}},
      {"this computer added at the first cell that touches no other",
       "name = \"desk\"\n[server]\n[[server.screens]]\nname = \"a\"\nx = 0\ny = 0\n"
       "[[server.screens]]\nname = \"a\"\nx = 1\ny = 0\n"
       "[[server.trusted_clients]]\nname = \"A\"\nfingerprint = \"\"\n",
       true,
       {{"a", 0, 0}, {"a", 1, 0}, {"desk", -2, 0}},
       {{"A", ""}, {"a", ""}}},
  };
  for (const auto& c : cases) {
    // Each case overwrites the same file, so only the loaded text differs between rounds.
    write_config(c.toml);
    SettingsApp app = load_app_state(paths, env);
    EXPECT_FALSE(app.load_error.has_value()) << c.what;
    EXPECT_EQ(app.is_server, c.is_server) << c.what;
    EXPECT_EQ(app.form_server.screens, c.grid) << c.what;
    EXPECT_EQ(app.form_server.trusted_clients, c.trusted) << c.what;
    EXPECT_FALSE(has_unsaved_changes(app)) << c.what << ": a loaded file counts as saved";
  }
  write_config(cases[0].toml);
  SettingsApp client = load_app_state(paths, env);
  EXPECT_EQ(client.form_server_address, "desk:1");
  EXPECT_EQ(client.form_server_fingerprint, "ab");
  // A client file has no server section, but the form still carries the server defaults, ready if
  // the user switches to server.
  EXPECT_EQ(client.form_server.listen, "0.0.0.0:24850");
  EXPECT_EQ(client.form_server.lock_key, 71);
}

// This computer missing from a grid is put where it touches no other computer, so the
// next save adds no link for it; on a full 7 x 5 area that is two rows below it.
TEST_F(LoadAppState, ThisComputerMissingFromTheGridGainsNoLink) {
  write_config(
      "name = \"desk\"\n[server]\n[[server.screens]]\nname = \"laptop\"\nx = 0\ny = 0\n"
      "[[server.screens]]\nname = \"tablet\"\nx = 1\ny = 0\n");
  SettingsApp app = load_app_state(paths, env);
  // (-1, 0) would touch laptop and (2, 0) would touch tablet, so (-2, 0) is the first isolated
  // cell.
  EXPECT_EQ(app.form_server.screens.back(), (ScreenPos{"desk", -2, 0}));
  // Saved links are derived from the grid, so parsing the text to be saved shows whether placing
  // desk added one.
  auto saved = parse_config(form_config_text(app));
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->server->links, (std::vector<Link>{{"laptop", Edge::Right, "tablet"}}));

  std::string toml = "name = \"desk\"\n[server]\n";
  // Fills the 7 x 5 area with 35 computers. The offsets 3 and 2 turn the coordinates into single
  // digits, c00 to c64, so that the names are unique and hold no minus sign.
  for (int y = -2; y <= 2; ++y)
    for (int x = -3; x <= 3; ++x)
      toml += fmt::format("[[server.screens]]\nname = \"c{}{}\"\nx = {}\ny = {}\n", x + 3, y + 2, x, y);
  write_config(toml);
  SettingsApp full = load_app_state(paths, env);
  ASSERT_EQ(full.form_server.screens.size(), 36u);
  // Row 2 is the last of the area, and row 4 leaves row 3 empty, so desk touches none of the 35.
  EXPECT_EQ(full.form_server.screens.back(), (ScreenPos{"desk", -3, 4}));
  // One row for each other computer and none for this one.
  EXPECT_EQ(full.form_server.trusted_clients.size(), 35u);
}

// A file with links and no grid (written by hand): the grid built for it gives back
// only the file's links, so a save after an unrelated edit adds none.
TEST_F(LoadAppState, LinksWithoutAGridComeBackWithoutNewOnes) {
  // In the second case d and e would both want (1, 1), where d touches c and e touches a. They are
  // placed apart, so their links are not in the saved text: two of the four links remain and none
  // is new. In the first case phone and tablet are placed as a pair away from desk and keep their
  // link.
  const struct {
    const char* what;
    std::string links;
    std::vector<Link> saved;
  } cases[] = {
      {"a pair apart from the server",
       "[[server.links]]\nfrom = \"desk\"\nedge = \"right\"\nto = \"laptop\"\n"
       "[[server.links]]\nfrom = \"tablet\"\nedge = \"right\"\nto = \"phone\"\n",
       {{"desk", Edge::Right, "laptop"}, {"tablet", Edge::Right, "phone"}}},
      {"a computer whose cell would touch another",
       "[[server.links]]\nfrom = \"desk\"\nedge = \"right\"\nto = \"a\"\n"
       "[[server.links]]\nfrom = \"desk\"\nedge = \"bottom\"\nto = \"c\"\n"
       "[[server.links]]\nfrom = \"a\"\nedge = \"bottom\"\nto = \"d\"\n"
       "[[server.links]]\nfrom = \"c\"\nedge = \"right\"\nto = \"e\"\n",
       {{"desk", Edge::Right, "a"}, {"desk", Edge::Bottom, "c"}}},
  };
  for (const auto& c : cases) {
    write_config("name = \"desk\"\n[server]\n" + c.links);
    SettingsApp app = load_app_state(paths, env);
    // The log level has nothing to do with the layout, so a change in the links could only come
    // from loading and saving.
    app.config.log.level = "debug";  // an unrelated edit
    auto saved = parse_config(form_config_text(app));
    ASSERT_TRUE(saved.has_value()) << c.what;
    EXPECT_EQ(saved->server->links, c.saved) << c.what;
  }
}

// A FIFO (or a device) in place of corvane.toml or settings-app.toml is never opened for
// a blocking read: loading returns at once with the defaults, and a note for the
// configuration, which the main program refuses too. So is a configuration larger
// than the main program reads.
TEST_F(LoadAppState, AFifoOrAnOversizedFileIsNotRead) {
  fs::create_directories(paths.config_file.parent_path());
  const fs::path state = app_settings_path(paths.config_file);
  ASSERT_EQ(::mkfifo(paths.config_file.c_str(), 0600), 0);
  // The path of the second file is derived from the configuration path, so both FIFOs lie where
  // loading looks for its files.
  ASSERT_EQ(::mkfifo(state.c_str(), 0600), 0);
  // Loading runs on its own thread, so a blocked open cannot hang the test thread before the 20
  // second wait is over.
  auto loading = std::async(std::launch::async, [&] { return load_app_state(paths, env); });
  // On a build that blocks, free the reader (each FIFO opened and closed for writing)
  // so that the test ends, and fail.
  const bool returned = loading.wait_for(seconds(20)) == std::future_status::ready;
  // Runs only after a timeout and for about 10 seconds at most. The blocked thread must be
  // released before the assertion below returns, because the destructor of a future from
  // std::async waits for its thread.
  for (int i = 0; !returned && i < 100 && loading.wait_for(milliseconds(100)) != std::future_status::ready; ++i) {
    for (const fs::path& fifo : {paths.config_file, state}) {
      // Without O_NONBLOCK this open would itself wait for a reader. With it, the open fails when
      // nobody is reading; otherwise closing the descriptor gives the waiting reader an end of
      // file.
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    }
  }
  ASSERT_TRUE(returned) << "loading waited for a writer of the FIFO";
  SettingsApp app = loading.get();
  EXPECT_EQ(app.form_name, "desk");
  EXPECT_EQ(
      app.load_error,
      "The existing configuration could not be read and will be replaced when you save: it is not a regular file");
  EXPECT_TRUE(app.app_settings.check_automatically);

  // The FIFO has to go first, or the write below would go into it rather than to a regular file.
  fs::remove(paths.config_file);
  // The padding is a TOML comment, so the text would parse and only its size is at fault: 1048576
  // filler bytes plus 15 others are above the limit of 1048576.
  write_config("name = \"big\"\n#" + std::string(1048576, 'x') + "\n");
  SettingsApp big = load_app_state(paths, env);
  EXPECT_EQ(big.form_name, "desk");
  EXPECT_EQ(big.load_error,
            "The existing configuration could not be read and will be replaced when you save: larger "
            "than 1048576 bytes, the most a configuration file may hold");
}

TEST_F(LoadAppState, UnparsableConfigurationIsNotedAndReplacedOnSave) {
  // The section header lacks its closing bracket, so parsing fails although the name line before
  // it is valid.
  write_config("name = \"desk\"\n[server\n");
  SettingsApp app = load_app_state(paths, env);
  ASSERT_TRUE(app.load_error.has_value());
  // The expected note is built from the parser's own message, so the test does not repeat that
  // wording.
  const auto reader = parse_config("name = \"desk\"\n[server\n");
  ASSERT_FALSE(reader.has_value());
  EXPECT_EQ(*app.load_error, "The existing configuration could not be read and will be replaced when you save: " +
                                 reader.error().display());
  EXPECT_EQ(app.form_name, "desk") << "the defaults for this computer";
  // Unlike a missing file, a broken one does not offer Save at once, so it is not replaced until
  // the user changes something.
  EXPECT_FALSE(has_unsaved_changes(app)) << "Save waits for a change";

  // Not UTF-8: treated as unreadable, without a note.
  write_config("name = \"d\xff\"\n");
  SettingsApp unreadable = load_app_state(paths, env);
  EXPECT_FALSE(unreadable.load_error.has_value());
  EXPECT_EQ(unreadable.form_name, "desk");
}

TEST_F(LoadAppState, PageAndDailyCheck) {
  // The arguments are searched for exactly --docs at any position, without parsing the options
  // before it. Neither --docs=1 nor -docs matches.
  env.arguments = {"/opt/corvane-settings", "--config", "x", "--docs"};
  EXPECT_EQ(load_app_state(paths, env).page, Page::Documentation);
  env.arguments = {"/opt/corvane-settings", "--config", "--docs"};
  EXPECT_EQ(load_app_state(paths, env).page, Page::Documentation) << "also when it is the value of --config";
  env.arguments = {"--docs"};
  EXPECT_EQ(load_app_state(paths, env).page, Page::Documentation) << "the program's own path counts";
  env.arguments = {"/opt/corvane-settings", "--docs=1", "-docs"};
  EXPECT_EQ(load_app_state(paths, env).page, Page::Overview);

  // A check starts only when it is switched on, an update source exists and the recorded date is
  // not today's. The clock stands at 00:05 UTC on 2026-03-01, when zones west of UTC still have
  // February 28, so comparing with a local date could give the wrong count.
  const struct {
    const char* what;
    AppSettings saved;
    int checks;
  } cases[] = {
      {"checked earlier", {std::nullopt, true, "2026-02-28", std::nullopt}, 1},
      {"checked today in UTC", {std::nullopt, true, "2026-03-01", std::nullopt}, 0},
      {"switched off", {std::nullopt, false, std::nullopt, std::nullopt}, 0},
      {"no update source", {"", true, std::nullopt, std::nullopt}, 0},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(save_app_settings(c.saved, paths.config_file).has_value());
    // The loads above and the earlier cases have raised the counter, so it starts again from zero
    // for each case.
    checks_started = 0;
    SettingsApp app = load_app_state(paths, env);
    EXPECT_EQ(checks_started, c.checks) << c.what;
    // The empty address in the last case must be shown as empty and not replaced by the default.
    EXPECT_EQ(app.update_source_text, c.saved.updates_url.value_or("https://updates.example/corvane")) << c.what;
  }
  // Without the update check wired in, nothing is started.
  LoadEnvironment bare = env;
  // Null functions must be skipped, since calling an empty std::function throws.
  bare.start_update_check = nullptr;
  bare.effective_updates_url = nullptr;
  bare.default_updates_url = nullptr;
  ASSERT_TRUE(save_app_settings({}, paths.config_file).has_value());
  EXPECT_EQ(load_app_state(paths, bare).update_source_text, "");
}

// One element of each of the three lists is changed in the source after copying. If the copy
// shared any of them, the comparison with the original values would fail.
TEST(CloneServerSection, DeepCopy) {
  ServerConfig s{"0.0.0.0:1", 73, {{"a", Edge::Top, "b"}}, {{"a", 1, 2}}, {{"b", "f"}}};
  ServerConfig copy = clone_server_section(s);
  s.links[0].to = "changed";
  s.screens[0].x = 9;
  s.trusted_clients[0].fingerprint = "g";
  EXPECT_EQ(copy, (ServerConfig{"0.0.0.0:1", 73, {{"a", Edge::Top, "b"}}, {{"a", 1, 2}}, {{"b", "f"}}}));
}

}  // namespace
}  // namespace corvane::settings

namespace corvane::settings {
namespace {

// The real environment: this computer's name, this process's arguments and the
// monitors of the X display.
TEST(SystemLoadEnvironment, ReadsTheRealSystem) {
  // The display must be running before DISPLAY names it, and its size of 1600 by 900 is what the
  // single monitor should report.
  corvane::testing::Xvfb display(1600, 900);
  testing::ScopedEnv vars;
  vars.set("DISPLAY", display.name());
  // COMPUTERNAME takes the place of the host name here, which makes the expected name the same on
  // every machine.
  vars.set("COMPUTERNAME", "studio");
  const LoadEnvironment env = system_load_environment();
  EXPECT_EQ(env.computer_name(), "studio");
  ASSERT_FALSE(env.arguments.empty());
  // Only the end of the path is compared, since the build directory differs between machines.
  EXPECT_TRUE(env.arguments[0].ends_with("corvane_settings_tests")) << env.arguments[0];
  const std::vector<Monitor> monitors = env.monitors();
  ASSERT_EQ(monitors.size(), 1u);
  EXPECT_EQ(monitors[0].bounds, (Rect{0, 0, 1600, 900}));
  // Two readings of a running clock are never equal, so a minute of slack is enough to tell it
  // from a fixed one.
  EXPECT_LT(system_clock::now() - env.now(), minutes(1));

  vars.set("DISPLAY", std::nullopt);
  // A new environment is built after DISPLAY is unset, and a missing display gives an empty list
  // rather than a failure.
  EXPECT_TRUE(system_load_environment().monitors().empty()) << "no display: no monitors";
}

}  // namespace
}  // namespace corvane::settings
