/*
 * Checks the Linux folder rules, the loading of the configuration and the writing of the
 * fingerprint file. Temporary folders and scoped environment variables stand in for the user's
 * own, so results do not depend on who runs the tests. The forced folder is passed as an argument
 * each time and the process-wide one is left unset, which keeps the tests independent of their
 * order.
 */
#include "corvane/host/paths.hpp"
#include "corvane/host/config_loading.hpp"
#include "corvane/host/identity.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::ScopedEnv;
using test::write_file;
using testing::TempDir;

TEST(Paths, XdgFoldersAndHomeFallback) {
  TempDir home;
  ScopedEnv h("HOME", home.path().string());
  {
    // Both variables are unset explicitly, because values from the surrounding session would
    // otherwise hide the fallback to HOME.
    ScopedEnv c("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnv d("XDG_DATA_HOME", std::nullopt);
    EXPECT_EQ(user_config_dir().value(), home.path() / ".config" / "corvane");
    EXPECT_EQ(user_data_dir().value(), home.path() / ".local/share" / "corvane");
    EXPECT_EQ(resolve_data_dir(std::nullopt).value(), home.path() / ".local/share" / "corvane");
    EXPECT_EQ(config_file_path(std::nullopt, std::nullopt).value(), home.path() / ".config/corvane/corvane.toml");
  }
  {
    ScopedEnv c("XDG_CONFIG_HOME", "/xdg/config");
    ScopedEnv d("XDG_DATA_HOME", "/xdg/data");
    EXPECT_EQ(user_config_dir().value(), fs::path("/xdg/config/corvane"));
    EXPECT_EQ(user_data_dir().value(), fs::path("/xdg/data/corvane"));
  }
  {
    // A relative value counts as unset, so the folder under HOME is expected.
    ScopedEnv c("XDG_CONFIG_HOME", "relative/ignored");
    EXPECT_EQ(user_config_dir().value(), home.path() / ".config" / "corvane");
  }
}

TEST(Paths, ForcedDataFolderStaysAsGiven) {
  // The relative path comes back unchanged: it is neither made absolute nor required to exist.
  EXPECT_EQ(resolve_data_dir(fs::path("rel/D")).value(), fs::path("rel/D"));
  EXPECT_EQ(config_file_path(std::nullopt, fs::path("D")).value(), fs::path("D") / "corvane.toml");
  EXPECT_EQ(config_file_path(fs::path("/cfg/a.toml"), fs::path("D")).value(), fs::path("/cfg/a.toml"));
}

TEST(Paths, DownloadFolder) {
  TempDir home;
  ScopedEnv h("HOME", home.path().string());
  FilesConfig files;
  EXPECT_EQ(resolve_download_dir(files, std::nullopt).value(), home.path() / "Downloads" / "Corvane");
  // On Linux a forced folder does not move the downloads as long as a home folder is known.
  EXPECT_EQ(resolve_download_dir(files, fs::path("D")).value(), home.path() / "Downloads" / "Corvane");
  // A configured folder wins over both the home folder and the forced one.
  files.download_dir = "/srv/in";
  EXPECT_EQ(resolve_download_dir(files, std::nullopt).value(), fs::path("/srv/in"));
  EXPECT_EQ(resolve_download_dir(files, fs::path("D")).value(), fs::path("/srv/in"));
  EXPECT_FALSE(fs::exists("/srv/in"));  // nothing is created
}

TEST(Paths, ServiceDataFolder) { EXPECT_EQ(service_data_dir(), fs::path("/var/lib/corvane")); }

TEST(LoadConfig, ErrorContextsNameThePath) {
  TempDir d;
  // This is the path that load_config derives from the folder alone, so the cases below write
  // their content here.
  const fs::path missing = d.path() / "corvane.toml";
  struct Case {
    std::optional<std::string> content;  // none: no file
    std::string context;
  };
  // The context tells the stage that failed. The byte E9 starts a longer UTF-8 sequence but a
  // quote follows it, so that case fails while reading, before any parsing.
  const std::vector<Case> cases = {
      {std::nullopt, "reading "},
      {std::string("name = \"caf\xe9\"\n"), "reading "},  // Latin-1, not UTF-8
      {std::string("name = = \n"), "parsing "},
      {std::string("[server\n"), "parsing "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.context);
    // The file of the previous case must go first, or a case without content would find it.
    fs::remove(missing);
    if (c.content) write_file(missing, *c.content);
    auto config = load_config(std::nullopt, d.path());
    ASSERT_FALSE(config);
    EXPECT_EQ(config.error().message(), c.context + missing.string());
    // The message holds only the stage and the path; the reason is its single cause.
    ASSERT_EQ(config.error().causes().size(), 1u);
  }
  fs::remove(missing);
  // A system error carries its number, here 2 for a missing file, while the UTF-8 failure below is
  // no system error and has none.
  EXPECT_EQ(load_config(std::nullopt, d.path()).error().causes().front(), "No such file or directory (os error 2)");
  write_file(missing, "name = \"caf\xe9\"\n");
  EXPECT_EQ(load_config(std::nullopt, d.path()).error().causes().front(), "stream did not contain valid UTF-8");
}

TEST(LoadConfig, ConfigOptionWinsOverDataDir) {
  TempDir d;
  write_file(d.path() / "corvane.toml", "name = \"from-data-dir\"\n");
  const fs::path elsewhere = d.path() / "other" / "a.toml";
  // The named file does not exist yet. Loading must fail and not fall back to the valid file in
  // the data folder.
  auto config = load_config(elsewhere, d.path());
  ASSERT_FALSE(config);
  EXPECT_EQ(config.error().message(), "reading " + elsewhere.string());

  fs::create_directories(elsewhere.parent_path());
  write_file(elsewhere, "name = \"chosen\"\n[log]\nlevel = \"debug\"\n");
  auto chosen = load_config(elsewhere, d.path());
  ASSERT_TRUE(chosen) << chosen.error().chain();
  EXPECT_EQ(chosen->name, "chosen");
  EXPECT_EQ(chosen->log.level, "debug");
}

TEST(FingerprintFile, WrittenOnlyWithForcedFolder) {
  const std::string fp(64, 'a');
  TempDir d;
  write_fingerprint_file(d.path(), fp);
  // The file holds the fingerprint and a CR LF line end.
  EXPECT_EQ(read_file(d.path() / "fingerprint.txt"), fp + "\r\n");

  // Replaced, not appended.
  const std::string other(64, 'b');
  write_fingerprint_file(d.path(), other);
  EXPECT_EQ(read_file(d.path() / "fingerprint.txt"), other + "\r\n");

  TempDir cwd_probe;
  const fs::path before = fs::current_path();
  // The working folder is an empty temporary one during the call, so a file written to a relative
  // path would show up there.
  fs::current_path(cwd_probe.path());
  write_fingerprint_file(std::nullopt, fp);
  // The old working folder is restored before the check, so a failed expectation cannot leave
  // later tests in the temporary one.
  fs::current_path(before);
  EXPECT_TRUE(fs::is_empty(cwd_probe.path()));

  // An unwritable target is ignored.
  fs::create_directories(d.path() / "blocked" / "fingerprint.txt");
  // Both calls must return quietly: in the first a folder sits where the file would go, in the
  // second the parent folder does not exist.
  write_fingerprint_file(d.path() / "blocked", fp);
  write_fingerprint_file(d.path() / "missing-folder", fp);
  EXPECT_TRUE(fs::is_directory(d.path() / "blocked" / "fingerprint.txt"));
}

}  // namespace
}  // namespace corvane
