/*
 * Tests how the settings program finds, runs and reads the command-line corvane program, and what
 * a service command leaves in the app state. Most runs use small shell scripts in a temporary
 * folder, so the test controls output and exit code; one test starts the real program. The cases
 * follow a run in order: pick the file, start it with two arguments, turn exit code and streams
 * into a text or an error, then show that as a status message.
 */
#include "service/main_program.hpp"

#include <gtest/gtest.h>

#include "corvane/testing/temp_dir.hpp"
#include "script_file.hpp"
#include "state/service_commands.hpp"
#include "state/settings_app.hpp"

namespace corvane::settings {
namespace {
namespace fs = std::filesystem;
using corvane::testing::TempDir;
using testing::write_script;

// Exit code 0 yields standard output, trimmed. The non-zero codes yield an error: the first
// `Error:` line, with standard output searched before standard error, or else both streams joined
// and trimmed. The match is case-sensitive, so `error: lower case` ends up in the joined text.
TEST(MainProgram, AnswerOfARun) {
  const struct {
    const char* what;
    ProcessOutput output;
    ProgramAnswer want;
  } cases[] = {
      {"success trimmed", {0, " \nService: Running\r\nConfig:      x\n", ""}, "Service: Running\r\nConfig:      x"},
      {"first Error line, untrimmed",
       {1, "note\n", "warn\r\nError: boom \r\n\nCaused by:\n    Error: inner\n"},
       std::unexpected("Error: boom ")},
      {"Error line on standard output first", {1, "Error: out\n", "Error: err\n"}, std::unexpected("Error: out")},
      {"no Error line: everything, output first",
       {2, "out\n", "error: lower case\n"},
       std::unexpected("out\nerror: lower case")},
      {"streams joined without a separator", {3, "a", "b"}, std::unexpected("ab")},
      {"invalid bytes replaced", {0, "\xff", ""}, "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(answer_of(c.output), c.want) << c.what;
}

TEST(MainProgram, BesideTheSettingsProgramBeforePath) {
  TempDir dir;
  write_script(dir.path() / "own" / "corvane", "echo \"beside: $1 $2\"");
  write_script(dir.path() / "bin" / "corvane", "echo \"on PATH: $1 $2\"");
  // The relative entry comes first to show that it is passed over and the absolute folder after it
  // is used.
  const std::string path = "relative:" + (dir.path() / "bin").string();

  EXPECT_EQ(locate_main_program({dir.path() / "own", path}), dir.path() / "own" / "corvane");
  EXPECT_EQ(locate_main_program({dir.path() / "elsewhere", path}), dir.path() / "bin" / "corvane");
  EXPECT_EQ(locate_main_program({std::nullopt, path}), dir.path() / "bin" / "corvane");
  EXPECT_EQ(locate_main_program({std::nullopt, std::nullopt}), std::nullopt);

  EXPECT_EQ(run_main_program({dir.path() / "own", path}, "service", "status"), "beside: service status");
  EXPECT_EQ(run_main_program({std::nullopt, path}, "service", "stop"), "on PATH: service stop");
  // When the search finds nothing, the caller still gets an error text, worded like the system's
  // own for a missing file.
  EXPECT_EQ(run_main_program({std::nullopt, "relative"}, "service", "status"),
            std::unexpected("could not run corvane: No such file or directory (os error 2)"));
}

// The real corvane built beside this test program answers on Linux with its error.
TEST(MainProgram, RealProgramBesideTheTests) {
  const MainProgramSearch search = current_main_program_search();
  ASSERT_TRUE(search.own_folder.has_value());
  // Without this check, a missing build could let the search go on to another corvane on PATH.
  ASSERT_TRUE(fs::exists(*search.own_folder / "corvane")) << "corvane is built before these tests";
  EXPECT_EQ(run_main_program("service", "status"),
            std::unexpected("Error: the Windows service is not available on this platform"));
}

TEST(ServiceCommand, MessageAndNextRefresh) {
  TempDir dir;
  write_script(dir.path() / "corvane",
               "case \"$2\" in\n"
               "  start) echo 'Service started as asked' ;;\n"
               "  stop) echo 'stopping...'; echo 'Error: access is denied (os error 5)' >&2; exit 1 ;;\n"
               "esac");
  const MainProgramSearch search{dir.path(), std::nullopt};
  SettingsApp app;
  // Set before the call so that the check below proves the call cleared it, which makes the next
  // refresh due at once.
  app.last_refresh = std::chrono::steady_clock::now();
  run_service_command(app, search, "service", "start", SERVICE_STARTED);
  ASSERT_TRUE(app.status_message.has_value());
  EXPECT_TRUE(app.status_message->ok);
  EXPECT_EQ(app.status_message->text, "Service started.");
  EXPECT_FALSE(app.last_refresh.has_value());

  app.last_refresh = std::chrono::steady_clock::now();
  // The script prints `stopping...` first, but the message is the `Error:` line from standard
  // error. A failed command clears last_refresh too.
  run_service_command(app, search, "service", "stop", SERVICE_STOPPED);
  EXPECT_FALSE(app.status_message->ok);
  EXPECT_EQ(app.status_message->text, "Error: access is denied (os error 5)");
  EXPECT_FALSE(app.last_refresh.has_value());

  run_service_command(app, {dir.path() / "missing", std::nullopt}, "service", "install", SERVICE_INSTALLED);
  EXPECT_FALSE(app.status_message->ok);
  EXPECT_EQ(app.status_message->text, "could not run corvane: No such file or directory (os error 2)");
}

// `not installed` wins wherever it appears in the text, so `Running but not installed` offers
// Install. Case matters for `Running`: the lower-case form gets Start, as do pending, unknown and
// error texts.
TEST(ServiceCommand, ButtonsForTheState) {
  const struct {
    const char* state;
    ServiceButtons want;
  } cases[] = {
      {"not installed", ServiceButtons::Install},
      {"Running", ServiceButtons::RestartAndStop},
      {"Stopped", ServiceButtons::Start},
      {"StartPending", ServiceButtons::Start},
      {"unknown", ServiceButtons::Start},
      {"running", ServiceButtons::Start},
      {"could not run corvane: x", ServiceButtons::Start},
      {"Running but not installed", ServiceButtons::Install},
  };
  for (const auto& c : cases) EXPECT_EQ(service_buttons_for(c.state), c.want) << c.state;
  EXPECT_EQ(SERVICE_INSTALLED, "Service installed and started.");
  EXPECT_EQ(SERVICE_RESTARTED, "Service restarted.");
}

}  // namespace
}  // namespace corvane::settings
