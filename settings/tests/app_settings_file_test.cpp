/*
 * Checks how the application's own settings turn into text and back, first on strings alone and
 * then through files in a temporary folder. Saving and loading both take the path of the main
 * configuration file and work on settings-app.toml in the same folder. The failure tests compare
 * the complete error message, including the system's wording and number, so they depend on the
 * platform's error texts. The last test covers the UTC date text.
 */
#include "updates/app_settings_file.hpp"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "corvane/core/file_io.hpp"
#include "corvane/testing/temp_dir.hpp"
#include "file_size_limit.hpp"

namespace corvane::settings {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono;
using corvane::testing::TempDir;

// The arguments stand in the order in which the braces below fill AppSettings, so a reordering
// there must be repeated here. For the three texts, nullopt means that the key is absent, while an
// empty string means that it is present and empty.
AppSettings make(std::optional<std::string> url, bool automatic, std::optional<std::string> last,
                 std::optional<std::string> skipped) {
  return AppSettings{std::move(url), automatic, std::move(last), std::move(skipped)};
}

// Compares field by field with EXPECT, so one run reports every field that differs, each labelled
// with the case in `what`.
void expect_same(const AppSettings& got, const AppSettings& want, const std::string& what) {
  EXPECT_EQ(got.updates_url, want.updates_url) << what;
  EXPECT_EQ(got.check_automatically, want.check_automatically) << what;
  EXPECT_EQ(got.last_check, want.last_check) << what;
  EXPECT_EQ(got.skipped_version, want.skipped_version) << what;
}

TEST(AppSettingsFile, LinesInOrderOnlyForPresentTexts) {
  // The flag is written even when it holds its default; the absent texts leave no line at all.
  EXPECT_EQ(write_app_settings({}), "check_automatically = true\n");
  EXPECT_EQ(write_app_settings(make("https://updates.example/corvane", false, "2026-03-01", "1.0.9")),
            "updates_url = \"https://updates.example/corvane\"\n"
            "check_automatically = false\n"
            "last_check = \"2026-03-01\"\n"
            "skipped_version = \"1.0.9\"\n");
  // An empty address is still present and gets its line, while the missing last_check gets none.
  EXPECT_EQ(write_app_settings(make("", true, std::nullopt, "2.0")),
            "updates_url = \"\"\ncheck_automatically = true\nskipped_version = \"2.0\"\n");
  // A backslash switches the value to a single-quoted TOML literal, where nothing is escaped. The
  // doubled backslash is C++ spelling only: the file holds 'C:\feeds'.
  EXPECT_EQ(write_app_settings(make(R"(C:\feeds)", true, std::nullopt, std::nullopt)),
            "updates_url = 'C:\\feeds'\ncheck_automatically = true\n");
}

// One bad value discards the good ones too: with the flag given as a string, the valid updates_url
// is lost as well, and a numeric last_check also costs skipped_version "3". A key that is merely
// missing takes its own default, so the file with only an empty url reads the flag as true. The
// last_check = 5 under [table] belongs to that table, so its type does not matter.
TEST(AppSettingsFile, ReadsTextsOrTheDefaultsForTheWholeFile) {
  const AppSettings defaults;
  struct Case {
    const char* what;
    std::string text;
    AppSettings want;
  };
  const Case cases[] = {
      {"empty file", "", defaults},
      {"only the flag, false", "check_automatically = false\n", make(std::nullopt, false, std::nullopt, std::nullopt)},
      {"every key",
       "updates_url = 'https://u'\ncheck_automatically = true\nlast_check = \"2026-01-02\"\nskipped_version = \"3\"\n",
       make("https://u", true, "2026-01-02", "3")},
      {"flag as a string spoils everything", "updates_url = \"https://u\"\ncheck_automatically = \"false\"\n",
       defaults},
      {"number for a text", "last_check = 20260102\nskipped_version = \"3\"\n", defaults},
      {"extra key and table are ignored", "check_automatically = false\nextra = 1\n[table]\nlast_check = 5\n",
       make(std::nullopt, false, std::nullopt, std::nullopt)},
      {"empty url stays present", "updates_url = \"\"\n", make("", true, std::nullopt, std::nullopt)},
      {"key defined twice", "last_check = \"a\"\nlast_check = \"b\"\n", defaults},
      {"malformed", "check_automatically = tru\n", defaults},
      {"not UTF-8", "skipped_version = \"\xff\"\n", defaults},
  };
  for (const Case& c : cases) expect_same(parse_app_settings(c.text), c.want, c.what);
}

TEST(AppSettingsFile, SavedFileSitsBesideTheConfigurationAndReadsBack) {
  TempDir dir;
  // Neither "new" nor "folder" exists yet, so the save has to create both levels before it can
  // write.
  const fs::path config = dir.path() / "new" / "folder" / "corvane.toml";
  expect_same(load_app_settings(config), AppSettings{}, "no file yet");

  const AppSettings state = make(std::nullopt, true, "2026-03-01", "1.0.9");
  ASSERT_TRUE(save_app_settings(state, config).has_value());
  EXPECT_EQ(read_whole_file(dir.path() / "new" / "folder" / "settings-app.toml").value(),
            "check_automatically = true\nlast_check = \"2026-03-01\"\nskipped_version = \"1.0.9\"\n");
  expect_same(load_app_settings(config), state, "read back");
  EXPECT_EQ(fs::directory_iterator(config.parent_path())->path().filename(), "settings-app.toml")
      << "no temporary file is left behind";

  // Extra keys written by hand are read past and dropped by the next save.
  ASSERT_FALSE(write_whole_file(app_settings_path(config), "skipped_version = \"7\"\n[other]\nx = 1\n"));
  // The handwritten file has no flag, so it loads as true, and the save then writes that line out.
  ASSERT_TRUE(save_app_settings(load_app_settings(config), config).has_value());
  EXPECT_EQ(read_whole_file(app_settings_path(config)).value(),
            "check_automatically = true\nskipped_version = \"7\"\n");
}

TEST(AppSettingsFile, FolderThatCannotBeMadeNamesThePathAndTheCause) {
  TempDir dir;
  // A plain file takes the place of the parent folder, so nothing can be created beneath it. The
  // expected message names the settings file, not the folder that could not be made.
  // write_whole_file's result tests true on failure, hence ASSERT_FALSE.
  ASSERT_FALSE(write_whole_file(dir.path() / "plain-file", "x"));
  const fs::path config = dir.path() / "plain-file" / "corvane.toml";
  auto saved = save_app_settings({}, config);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error(), "could not save " + (dir.path() / "plain-file" / "settings-app.toml").string() +
                               ": Not a directory (os error 20)");
}

// The process may write only a few bytes per file: the new text cannot be written
// whole, and the old file must survive untouched.
TEST(AppSettingsFile, FailedSaveLeavesTheOldFileWhole) {
  TempDir dir;
  const fs::path config = dir.path() / "corvane.toml";
  const std::string old_text = "check_automatically = false\n";
  // The old text is 28 bytes, more than the limit of 16 set below, so it has to be written before
  // the limit exists.
  ASSERT_FALSE(write_whole_file(app_settings_path(config), old_text));

  std::expected<void, std::string> result;
  {
    // The limit lives only in this block, while `result` is declared outside it, so the checks run
    // after the limit object is gone.
    testing::FileSizeLimit limit(16);
    result =
        save_app_settings(make("https://updates.example/a/long/address", true, "2026-03-01", std::nullopt), config);
  }

  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "could not save " + app_settings_path(config).string() + ": File too large (os error 27)");
  EXPECT_EQ(read_whole_file(app_settings_path(config)).value(), old_text);
  // The configuration file itself was never created, so the old settings file is the only entry
  // expected; a leftover temporary file would make it 2.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << "no temporary file left";
}

// The time of day is cut off, never rounded: one second before 2027-01-01 is still 2026-12-31, and
// 23:00 on 2024-02-29 stays on that day. 2000 is a leap year and 2100 is not, which covers the
// century rule. Times before 1970 are all clamped to 1970-01-01, even one hour before it.
TEST(AppSettingsFile, UtcDateIsZeroPaddedAndNeverBefore1970) {
  const struct {
    sys_seconds at;
    const char* want;
  } cases[] = {
      {sys_days{2027y / 1 / 1}, "2027-01-01"},
      {sys_days{2027y / 1 / 1} - seconds(1), "2026-12-31"},
      {sys_days{2024y / 2 / 29} + hours(23), "2024-02-29"},
      {sys_days{2100y / 3 / 1}, "2100-03-01"},
      {sys_days{2000y / 2 / 29}, "2000-02-29"},
      {sys_days{1970y / 1 / 1}, "1970-01-01"},
      {sys_days{1969y / 7 / 20}, "1970-01-01"},
      {sys_days{1969y / 12 / 31} + hours(23), "1970-01-01"},
  };
  for (const auto& c : cases) EXPECT_EQ(utc_date(system_clock::time_point(c.at)), c.want) << c.want;
  const std::string today = utc_today();
  EXPECT_EQ(today.size(), 10u);
  EXPECT_EQ(today, utc_date(system_clock::now()));
}

}  // namespace
}  // namespace corvane::settings
