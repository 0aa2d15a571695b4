/*
 * Checks the text of the diagnostics report and the way it is saved. diagnostics_report_text
 * builds the text from rows, paths and a stamp, so those tests can compare exact strings.
 * write_diagnostics_report goes further: it gathers the rows through a ReportEnvironment, picks a
 * folder, creates the file, opens the folder and leaves its outcome in app.status_message. Most of
 * the tests pass an environment with a fixed clock, which makes the file name predictable; the
 * last one uses the real environment with its variables redirected to temporary folders.
 */
#include "system/diagnostics_report.hpp"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane/core/file_io.hpp"
#include "corvane/testing/temp_dir.hpp"
#include "scoped_env.hpp"
#include "state/report_action.hpp"

namespace corvane::settings {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using corvane::testing::TempDir;

// A file that cannot be read gives a marker text, so the comparison that follows fails and shows
// it instead of throwing.
std::string read(const fs::path& p) { return read_whole_file(p).value_or("<unreadable>"); }
// Creates the missing parent folders first, which is how the tests get their logs and identity
// folders. It has to return void because ASSERT_FALSE does a plain return on failure; that leaves
// this helper only, not the test that called it.
void write(const fs::path& p, std::string_view text) {
  fs::create_directories(p.parent_path());
  ASSERT_FALSE(write_whole_file(p, text)) << p;
}

// Both ends are included, and each line, the last one too, ends with "\n".
std::string numbered_lines(int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i) s += "line " + std::to_string(i) + "\n";
  return s;
}

// A data folder laid out like the machine-wide one.
struct Fixture {
  // Has to stay declared before `paths`: members are initialised in declaration order, and the
  // paths are built from dir.path().
  TempDir dir{"corvane-report"};
  // These are names only. None of the files exists until a test writes it, so leaving one out is
  // how a test gets a missing file.
  Paths paths{dir.path() / "corvane.toml", dir.path() / "identity", dir.path() / "logs" / "corvane.log",
              dir.path() / "fingerprint.txt", true};
  std::vector<SystemInfoRow> rows{{"Corvane version", "1.0.2602"}, {"Role", "Server"}};
};

TEST(DiagnosticsReport, StampIsUtcWithZeroPadding) {
  // The 900 ms are dropped, not rounded up, so the stamp stays at 23:59:59 and does not slip into
  // the next day.
  const auto midnight = sys_days(2026y / March / 1) + 23h + 59min + 59s + 900ms;
  EXPECT_EQ(report_stamp(midnight), "2026-03-01-235959");
  EXPECT_EQ(report_stamp(sys_days(2027y / January / 9) + 3h + 4min + 5s), "2027-01-09-030405");
}

TEST(DiagnosticsReport, LayoutByteForByte) {
  Fixture f;
  write(f.paths.config_file, "name = \"desk\"\n[server]\nlisten = \"0.0.0.0:24850\"\n");
  write(f.paths.main_log_file, numbered_lines(1, 10000));
  // Empty but existing, unlike service.log: it still gets its heading.
  write(f.paths.main_log_file.parent_path() / "corvane.1.log", "");
  // No service.log: its section is left out.

  const std::string text = diagnostics_report_text(f.rows, f.paths, "2026-03-01-235959");
  const std::string dir = f.dir.path().string();
  std::string expected =
      "Corvane diagnostics report\r\n"
      "Created 2026-03-01-235959 UTC by Corvane Settings 1.0.2602\r\n"
      "\r\n"
      "== System information ==\r\n"
      "Corvane version: 1.0.2602\r\n"
      "Role: Server\r\n"
      "\r\n"
      "== Configuration (" +
      dir +
      "/corvane.toml) ==\r\n"
      "name = \"desk\"\r\n[server]\r\nlisten = \"0.0.0.0:24850\"\r\n"
      "\r\n"
      "== Corvane log (" +
      dir + "/logs/corvane.log) ==\r\n";
  // Of the 10000 lines written only the last 4000 are kept, so the first one expected is 10000 -
  // 4000 + 1 = 6001.
  for (int i = 6001; i <= 10000; ++i) expected += "line " + std::to_string(i) + "\r\n";
  // The heading of the empty log is followed by one empty line that stands for its content. It is
  // not a separator, since a report whose last log has text ends right after that text.
  expected +=
      "\r\n"
      "== Previous Corvane log (" +
      dir +
      "/logs/corvane.1.log) ==\r\n"
      "\r\n";
  EXPECT_EQ(text, expected);
}

// A configuration that is missing keeps its heading and shows the reason beneath, while a log that
// is missing loses its whole section.
TEST(DiagnosticsReport, UnreadableConfigurationShortLogsAndInvalidUtf8) {
  Fixture f;
  write(f.paths.main_log_file, numbered_lines(1, 100));
  // Covers three repairs at once: the bad byte becomes U+FFFD, the existing "\r\n" is not turned
  // into "\r\r\n", and the last line gains the line ending it lacked.
  write(f.paths.main_log_file.parent_path() / "service.log", "ok \xFF\r\nlast");
  const std::string text = diagnostics_report_text(f.rows, f.paths, "2026-03-01-000000");
  const std::string dir = f.dir.path().string();
  EXPECT_NE(text.find("== Configuration (" + dir +
                      "/corvane.toml) ==\r\n"
                      "(cannot read: No such file or directory (os error 2))\r\n\r\n== Corvane log"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\r\nline 1\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nline 100\r\n\r\n== Service log (" + dir + "/logs/service.log) ==\r\nok \uFFFD\r\nlast\r\n"),
            std::string::npos);
  EXPECT_TRUE(text.ends_with("last\r\n"));
  EXPECT_EQ(text.find("Previous Corvane log"), std::string::npos);

  // 0xC3 opens a two-byte character, but a quote follows it. The configuration is then refused as
  // a whole, whereas a log with a bad byte is repaired and shown.
  write(f.paths.config_file, "name = \"\xC3\"\n");
  EXPECT_NE(diagnostics_report_text(f.rows, f.paths, "x").find("(cannot read: stream did not contain valid UTF-8)\r\n"),
            std::string::npos);
}

TEST(DiagnosticsReport, NeverCopiesTheIdentity) {
  Fixture f;
  // The length 8 is needed because the bytes include a zero, at which a plain C string would end.
  const std::string key = std::string("\x30\x81\x87\x02\x01\x00\x30\x13", 8) + "PRIVATE-KEY-BYTES-7f3a";
  const std::string cert = "CERTIFICATE-BYTES-91c2";
  write(f.paths.identity_dir / "key.der", key);
  write(f.paths.identity_dir / "cert.der", cert);
  const fs::path logs = f.paths.main_log_file.parent_path();
  // The links below are created before write() is first used on this folder, so it has to exist by
  // now.
  fs::create_directories(logs);

  // The configuration path names the key itself; the main log is a link to it; the
  // previous log is a hard link to the certificate; the service log holds the key's bytes.
  Paths paths = f.paths;
  // Each of the four file sections reaches the identity by a different route: the path itself, a
  // symbolic link, a hard link and copied bytes.
  paths.config_file = f.paths.identity_dir / "key.der";
  fs::create_symlink(f.paths.identity_dir / "key.der", paths.main_log_file);
  // A hard link is an ordinary entry with its own path in the logs folder, so neither comparing
  // paths nor resolving links would reveal it; the report has to recognise the file itself.
  fs::create_hard_link(f.paths.identity_dir / "cert.der", logs / "corvane.1.log");
  // This is a separate file with no tie to the identity folder, so only its content gives it away.
  // The section is dropped whole, which is why "before" must not appear either.
  write(logs / "service.log", "before\n" + key + "\nafter\n");

  const std::string text = diagnostics_report_text(f.rows, paths, "2026-03-01-000000");
  EXPECT_EQ(text.find("PRIVATE-KEY-BYTES"), std::string::npos) << text;
  EXPECT_EQ(text.find("CERTIFICATE-BYTES"), std::string::npos) << text;
  EXPECT_EQ(text.find("before"), std::string::npos) << text;
  const std::string identity = "(left out: the file belongs to this computer's identity)\r\n";
  EXPECT_NE(text.find("/identity/key.der) ==\r\n" + identity), std::string::npos) << text;
  EXPECT_NE(text.find("/logs/corvane.log) ==\r\n" + identity), std::string::npos) << text;
  EXPECT_NE(text.find("/logs/corvane.1.log) ==\r\n" + identity), std::string::npos) << text;
  EXPECT_NE(text.find("/logs/service.log) ==\r\n(left out: the file contains this computer's private key)\r\n"),
            std::string::npos)
      << text;
}

struct Written {
  std::vector<fs::path> opened;
};

// The returned environment keeps a reference to `w`, so `w` has to outlive it. The folder
// arguments are copied into the lambdas. The clock stands still at 12:30:05, so every report asks
// for the same name, ending in 2026-03-01-123005.txt.
ReportEnvironment environment(Written& w, std::optional<fs::path> desktop, fs::path temp) {
  return ReportEnvironment{
      .sources = {.computer_name = [] { return std::string("host"); },
                  .operating_system = [] { return std::string("Linux"); },
                  .architecture = [] { return std::string("x86_64"); },
                  .processors = [] { return 4u; },
                  .memory_bytes = [] { return std::optional<std::uint64_t>(8ULL << 30); },
                  .monitors = [] { return PlatformResult<std::vector<Monitor>>(std::vector<Monitor>{}); }},
      .now = [] { return sys_days(2026y / March / 1) + 12h + 30min + 5s; },
      .desktop_folder = [desktop] { return desktop; },
      .temp_folder = [temp] { return temp; },
      .open_folder = [&w](const fs::path& p) { w.opened.push_back(p); },
  };
}

TEST(DiagnosticsReport, WritesToTheDesktopElseTheTemporaryFolder) {
  Fixture f;
  SettingsApp app;
  app.paths = f.paths;
  app.form_name = "desk";
  app.status.service = "Running";
  app.status.own_fingerprint = std::string(64, 'a');
  const fs::path desktop = f.dir.path() / "Desktop", temp = f.dir.path() / "tmp";
  fs::create_directories(desktop);
  fs::create_directories(temp);

  Written w;
  write_diagnostics_report(app, environment(w, desktop, temp));
  const fs::path file = desktop / "corvane-diagnostics-2026-03-01-123005.txt";
  ASSERT_TRUE(app.status_message);
  EXPECT_TRUE(app.status_message->ok);
  EXPECT_EQ(app.status_message->text, "Diagnostics report saved to " + file.string());
  // The folder is opened, not the report file.
  EXPECT_EQ(w.opened, std::vector<fs::path>{desktop});
  const std::string text = read(file);
  EXPECT_NE(text.find("\r\nRole: Server\r\nOperating system: Linux\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\nService: Running\r\nFingerprint: " + std::string(64, 'a') + "\r\n"), std::string::npos);
  EXPECT_TRUE(app.system_info.empty());  // the tab's cached rows are not touched

  // No desktop: the temporary folder; a second report in the same second gets a name
  // of its own.
  app.is_server = false;
  // The fingerprint holds either a value or an error text; with an error, that text takes the
  // value's place in the report's row.
  app.status.own_fingerprint = std::unexpected(std::string("could not read the identity"));
  write_diagnostics_report(app, environment(w, std::nullopt, temp));
  const fs::path in_temp = temp / "corvane-diagnostics-2026-03-01-123005.txt";
  EXPECT_EQ(app.status_message->text, "Diagnostics report saved to " + in_temp.string());
  EXPECT_NE(read(in_temp).find("\r\nRole: Client\r\n"), std::string::npos);
  EXPECT_NE(read(in_temp).find("\r\nFingerprint: could not read the identity\r\n"), std::string::npos);
  // The clock has not moved, so the plain name is already taken by the report just written and
  // this one has to choose another.
  write_diagnostics_report(app, environment(w, std::nullopt, temp));
  EXPECT_EQ(std::distance(fs::directory_iterator(temp), fs::directory_iterator()), 2);
  EXPECT_NE(app.status_message->text, "Diagnostics report saved to " + in_temp.string());
  EXPECT_NE(read(in_temp).find("\r\nRole: Client\r\n"), std::string::npos) << "the first one stays";

  // A folder that cannot be written: the error, and nothing opened.
  w.opened.clear();
  // Never created, and the report does not create it either: writing fails, and the message names
  // the full path of the file it tried.
  const fs::path missing = f.dir.path() / "missing";
  write_diagnostics_report(app, environment(w, std::nullopt, missing));
  EXPECT_FALSE(app.status_message->ok);
  EXPECT_EQ(app.status_message->text, "Could not write " +
                                          (missing / "corvane-diagnostics-2026-03-01-123005.txt").string() +
                                          ": No such file or directory (os error 2)");
  EXPECT_TRUE(w.opened.empty());
}

// The temporary folder is shared with other users, who can foresee the report's name:
// the report is made as a new file, owner-only, never through a link or over something
// planted under that name (which stays as it was), under a fresh name then.
TEST(DiagnosticsReport, InASharedFolderItIsANewPrivateFileUnderAFreshName) {
  Fixture f;
  SettingsApp app;
  app.paths = f.paths;
  app.form_name = "desk";
  const fs::path temp = f.dir.path() / "tmp", victim = f.dir.path() / "victim";
  fs::create_directories(temp);
  fs::permissions(temp, fs::perms(01777));
  write(victim, "another user's file\n");
  const fs::path foreseen = temp / "corvane-diagnostics-2026-03-01-123005.txt";

  // Each entry occupies the foreseen name in another way. Writing through the first link would
  // change `victim`, writing through the second would bring "not-yet" into being, and reusing the
  // name of the third would overwrite its text.
  const struct {
    const char* what;
    std::function<void()> plant;
  } planted[] = {
      {"a link to another file", [&] { fs::create_symlink(victim, foreseen); }},
      {"a link to nothing yet", [&] { fs::create_symlink(f.dir.path() / "not-yet", foreseen); }},
      {"a file of its own", [&] { write(foreseen, "planted\n"); }},
  };
  for (const auto& p : planted) {
    SCOPED_TRACE(p.what);
    // Emptied for each round, so that only this round's planted entry and its report are counted
    // at the end, which makes 2.
    fs::remove_all(temp);
    fs::create_directories(temp);
    p.plant();
    Written w;
    write_diagnostics_report(app, environment(w, std::nullopt, temp));
    ASSERT_TRUE(app.status_message && app.status_message->ok) << app.status_message->text;
    // The added part of the name cannot be predicted, so the path is cut out of the status
    // message, after its fixed beginning.
    const fs::path file = app.status_message->text.substr(std::string_view("Diagnostics report saved to ").size());
    EXPECT_EQ(file.parent_path(), temp);
    EXPECT_NE(file, foreseen);
    EXPECT_TRUE(file.filename().string().starts_with("corvane-diagnostics-2026-03-01-123005-")) << file;
    // symlink_status does not follow links, so a link to a regular file would fail here.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
    // Compares all the permission bits, so the mode must be exactly 0600; a single extra bit for
    // the group or others fails.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::mask, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_NE(read(file).find("Corvane diagnostics report"), std::string::npos);
    EXPECT_EQ(read(victim), "another user's file\n");
    EXPECT_FALSE(fs::exists(f.dir.path() / "not-yet"));
    EXPECT_EQ(std::distance(fs::directory_iterator(temp), fs::directory_iterator()), 2);
  }

  // Nothing planted: the plain name, owner-only too.
  fs::remove_all(temp);
  // With the name free, the report uses it without any addition. The mode is checked again because
  // this is a different case from the one with a fresh name.
  fs::create_directories(temp);
  Written w;
  write_diagnostics_report(app, environment(w, std::nullopt, temp));
  EXPECT_EQ(app.status_message->text, "Diagnostics report saved to " + foreseen.string());
  EXPECT_EQ(fs::status(foreseen).permissions() & fs::perms::mask, fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
}  // namespace corvane::settings

namespace corvane::settings {
namespace {

TEST(DiagnosticsReport, RealEnvironmentUsesTheDesktopElseTmpdir) {
  TempDir home("corvane-home"), tmp("corvane-tmpdir");
  testing::ScopedEnv env;
  // The new home has no Desktop folder, so the first report has to fall back to TMPDIR.
  env.set("HOME", home.path().string());
  env.set("XDG_CONFIG_HOME", (home.path() / "config").string());
  env.set("TMPDIR", tmp.path().string());
  // Without a display the monitors cannot be listed, which gives the "not available" row checked
  // below.
  env.set("DISPLAY", std::nullopt);

  Fixture f;
  SettingsApp app;
  app.paths = f.paths;
  app.form_name = "desk";
  std::vector<fs::path> opened;
  ReportEnvironment real = default_report_environment();
  // Only the opening of the folder is replaced, so that no file manager starts and the calls can
  // be counted. The clock stays real, so just the beginning of the file name can be checked.
  real.open_folder = [&](const fs::path& p) { opened.push_back(p); };

  write_diagnostics_report(app, real);
  ASSERT_TRUE(app.status_message && app.status_message->ok) << app.status_message->text;
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], tmp.path());
  const std::string prefix = "Diagnostics report saved to " + (tmp.path() / "corvane-diagnostics-").string();
  EXPECT_TRUE(app.status_message->text.starts_with(prefix)) << app.status_message->text;
  // 28 is the length of "Diagnostics report saved to ", so what remains is the path.
  const std::string text = read(app.status_message->text.substr(28));
  EXPECT_NE(text.find("\r\nMonitors: not available\r\n"), std::string::npos) << text;

  // `real` was made before this folder existed and is used again unchanged: the desktop is looked
  // up for each report, not once when the environment is built.
  fs::create_directories(home.path() / "Desktop");
  write_diagnostics_report(app, real);
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[1], home.path() / "Desktop");
  EXPECT_EQ(std::distance(fs::directory_iterator(home.path() / "Desktop"), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace corvane::settings
