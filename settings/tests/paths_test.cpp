/*
 * Tests where the settings program looks for its files and how it hands an address or folder to
 * the desktop. Paths come from one of two layouts, machine-wide or per-user, and the per-user one
 * takes its folders from environment variables read at the time of the call. Opening is split in
 * two: one function builds the command, another starts it without waiting. A script named xdg-open
 * placed on PATH records what it was given, so no real browser or file manager starts.
 */
#include <gtest/gtest.h>

#include "corvane/testing/eventually.hpp"
#include "corvane/testing/temp_dir.hpp"
#include "paths/open_shell.hpp"
#include "paths/resolve_paths.hpp"
#include "scoped_env.hpp"
#include "script_file.hpp"

namespace corvane::settings {
namespace {
namespace fs = std::filesystem;
using corvane::testing::TempDir;

TEST(Paths, Layouts) {
  // The machine-wide layout keeps everything under one folder, with the log in a `logs` subfolder,
  // and is the one with a fingerprint file.
  const Paths wide = machine_wide_paths(fs::path("/ProgramData") / "Corvane");
  EXPECT_EQ(wide.config_file, fs::path("/ProgramData/Corvane/corvane.toml"));
  EXPECT_EQ(wide.identity_dir, fs::path("/ProgramData/Corvane/identity"));
  EXPECT_EQ(wide.main_log_file, fs::path("/ProgramData/Corvane/logs/corvane.log"));
  EXPECT_EQ(wide.fingerprint_file, fs::path("/ProgramData/Corvane/fingerprint.txt"));
  EXPECT_TRUE(wide.machine_wide);
  // The status file lies beside the identity folder, not beside the log.
  EXPECT_EQ(status_file_path(wide), fs::path("/ProgramData/Corvane/screens.json"));

  const Paths user = per_user_paths(std::nullopt, "/home/u/.config/corvane", "/home/u/.local/share/corvane");
  EXPECT_EQ(user.config_file, fs::path("/home/u/.config/corvane/corvane.toml"));
  EXPECT_EQ(user.identity_dir, fs::path("/home/u/.local/share/corvane/identity"));
  EXPECT_EQ(user.main_log_file, fs::path("/home/u/.local/share/corvane/corvane.log"));
  EXPECT_FALSE(user.fingerprint_file.has_value());
  EXPECT_FALSE(user.machine_wide);
  EXPECT_EQ(status_file_path(user), fs::path("/home/u/.local/share/corvane/screens.json"));

  // A given configuration file replaces just that path; the identity folder still comes from the
  // data folder.
  const Paths given = per_user_paths(fs::path("/etc/other.toml"), "/c", "/d");
  EXPECT_EQ(given.config_file, fs::path("/etc/other.toml"));
  EXPECT_EQ(given.identity_dir, fs::path("/d/identity"));

  Paths bare;
  // A bare name has no parent folder, so there is no place to derive for the status file.
  bare.identity_dir = "identity";
  EXPECT_FALSE(status_file_path(bare).has_value());
}

// On Linux the per-user folders are the ones `corvane` uses: XDG, else under HOME.
TEST(Paths, ResolvedWhereTheMainProgramWrites) {
  TempDir dir;
  testing::ScopedEnv env;
  env.set("XDG_CONFIG_HOME", (dir.path() / "cfg").string());
  env.set("XDG_DATA_HOME", (dir.path() / "data").string());
  auto paths = resolve_paths(std::nullopt);
  ASSERT_TRUE(paths.has_value()) << paths.error();
  EXPECT_EQ(paths->config_file, dir.path() / "cfg" / "corvane" / "corvane.toml");
  EXPECT_EQ(paths->identity_dir, dir.path() / "data" / "corvane" / "identity");
  EXPECT_EQ(paths->main_log_file, dir.path() / "data" / "corvane" / "corvane.log");
  EXPECT_FALSE(paths->fingerprint_file.has_value());
  EXPECT_FALSE(paths->machine_wide);
  // Resolving only computes paths, so asking for them must leave the disk untouched.
  EXPECT_TRUE(fs::is_empty(dir.path())) << "nothing is created";

  auto given = resolve_paths(dir.path() / "mine.toml");
  ASSERT_TRUE(given.has_value());
  EXPECT_EQ(given->config_file, dir.path() / "mine.toml");
  EXPECT_EQ(given->identity_dir, dir.path() / "data" / "corvane" / "identity");

  // Unset and relative values both fall back to the folders under HOME. The XDG rules require
  // absolute paths, so a relative one is ignored rather than joined to the working directory.
  env.set("XDG_CONFIG_HOME", std::nullopt);
  env.set("XDG_DATA_HOME", "relative/is/ignored");
  env.set("HOME", (dir.path() / "home").string());
  auto home = resolve_paths(std::nullopt);
  ASSERT_TRUE(home.has_value());
  EXPECT_EQ(home->config_file, dir.path() / "home" / ".config" / "corvane" / "corvane.toml");
  EXPECT_EQ(home->main_log_file, dir.path() / "home" / ".local" / "share" / "corvane" / "corvane.log");
}

TEST(OpenShell, OnlyHttpsAddressesAreOpened) {
  const struct {
    const char* url;
    bool https;
  } cases[] = {
      {"https://example.com/releases", true}, {"HTTPS://EXAMPLE.COM", true},  {"https://", true},
      {"http://example.com", false},          {"file:///etc/passwd", false},  {"https:/x", false},
      {" https://example.com", false},        {"javascript:alert(1)", false}, {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_https_url(c.url), c.https) << c.url;

  TempDir dir;
  testing::ScopedEnv env;
  // The script writes to a second name and renames it, so the file appears with its full content
  // and the waiting test cannot read half of it. mv needs its absolute path because PATH holds no
  // system folder during this test.
  const fs::path opener = testing::write_script(dir.path() / "bin" / "xdg-open",
                                                "echo \"$@\" > \"$OPENED.tmp\" && /bin/mv \"$OPENED.tmp\" \"$OPENED\"");
  env.set("PATH", "relative:" + (dir.path() / "bin").string());
  env.set("OPENED", (dir.path() / "opened").string());

  auto url = url_command("https://example.com/a b");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->program, opener);
  // The address stays a single argument despite its space.
  EXPECT_EQ(url->args, (std::vector<std::string>{"https://example.com/a b"}));
  EXPECT_FALSE(url_command("http://example.com").has_value());

  auto path = path_command("-rf");
  ASSERT_TRUE(path.has_value());
  // The path is made absolute, so a name that begins with a dash cannot be taken for an option of
  // the opener.
  EXPECT_EQ(path->args, (std::vector<std::string>{(fs::current_path() / "-rf").string()}));

  open_url("https://example.com/opened");
  // open_url returns before the script has finished, so the test polls for the file.
  ASSERT_TRUE(
      corvane::testing::eventually([&] { return fs::exists(dir.path() / "opened"); }, std::chrono::seconds(10)));
  EXPECT_EQ(read_whole_file(dir.path() / "opened").value(), "https://example.com/opened\n");

  // The old record has to go first, or the next wait would succeed at once on the earlier content.
  fs::remove(dir.path() / "opened");
  // Neither the file nor its folder exists; the parent is worked out from the path alone.
  open_containing_folder(dir.path() / "some" / "file.txt");
  ASSERT_TRUE(
      corvane::testing::eventually([&] { return fs::exists(dir.path() / "opened"); }, std::chrono::seconds(10)));
  EXPECT_EQ(read_whole_file(dir.path() / "opened").value(), (dir.path() / "some").string() + "\n");

  env.set("PATH", "/nonexistent");
  // PATH is searched anew on each call, so the opener found earlier is no longer used.
  EXPECT_FALSE(url_command("https://example.com").has_value());
  open_url("https://example.com");  // nothing to start: silent
}

}  // namespace
}  // namespace corvane::settings
