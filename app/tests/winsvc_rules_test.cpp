// The Windows service's plain decisions and texts: states, command lines, controls,
// access lists, back-off and change rules.
#include <gtest/gtest.h>

#include "winsvc/command_line.hpp"
#include "winsvc/control_handler.hpp"
#include "winsvc/folder_access.hpp"
#include "winsvc/service_manager.hpp"
#include "winsvc/service_state.hpp"
#include "winsvc/supervision_rules.hpp"

namespace corvane::winsvc {
namespace {

using namespace std::chrono_literals;

// The two tables meet at the edges of the accepted range: 1 and 7 are the outermost values that
// convert, 0 and 8 their nearest neighbours that do not, and 0xFFFFFFFF stands for the top of the
// 32-bit range.
TEST(ServiceState, EveryReportedValueHasItsTextAndOthersAreErrors) {
  const std::pair<std::uint32_t, const char*> states[] = {
      {1, "Stopped"},         {2, "StartPending"}, {3, "StopPending"}, {4, "Running"},
      {5, "ContinuePending"}, {6, "PausePending"}, {7, "Paused"},
  };
  for (const auto& [value, text] : states) {
    auto state = service_state_from(value);
    // An assertion that ends the test, because the next line dereferences the result, which holds
    // no state when the conversion failed.
    ASSERT_TRUE(state) << value;
    EXPECT_EQ(service_state_text(*state), text);
  }
  for (const std::uint32_t bad : {0u, 8u, 0xFFFFFFFFu}) {
    auto state = service_state_from(bad);
    ASSERT_FALSE(state) << bad;
    EXPECT_EQ(state.error().message(), "invalid service status value");
    EXPECT_EQ(state.error().causes(),
              std::vector<std::string>{"invalid unsigned integer for the target type: " + std::to_string(bad)});
  }
}

TEST(ServiceCommandLine, ProgramPathIsQuotedOnlyWhenTheRuntimeWouldSplitIt) {
  // A space or a tab makes the path need quotes; backslashes alone, as in the share path, do not.
  // Inside quotes a backslash stays single unless a quote follows the run: the two before the
  // quote in the sixth row become five, each doubled and one more to escape the quote. An empty
  // path becomes a pair of quotes, so that it still counts as an argument.
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\Tools\\corvane.exe", "C:\\Tools\\corvane.exe service run"},
      {"C:\\Program Files\\Corvane\\corvane.exe", "\"C:\\Program Files\\Corvane\\corvane.exe\" service run"},
      {"C:\\Tab\there\\corvane.exe", "\"C:\\Tab\there\\corvane.exe\" service run"},
      {"D:\\\xc3\xa4 \xe2\x82\xac\\corvane.exe", "\"D:\\\xc3\xa4 \xe2\x82\xac\\corvane.exe\" service run"},
      {"\\\\server\\share\\corvane.exe", "\\\\server\\share\\corvane.exe service run"},
      {"C:\\a\\\\\"b c", "\"C:\\a\\\\\\\\\\\"b c\" service run"},
      {"", "\"\" service run"},
  };
  for (const auto& [program, line] : cases) EXPECT_EQ(service_command_line(program), line) << program;
}

TEST(ServiceCommandLine, WorkerGetsTheForcedDataFolderAndItsLogFile) {
  // The data folder has no space and is quoted all the same, unlike a program path of that kind.
  // Both options stand before the run command.
  EXPECT_EQ(worker_command_line("C:\\Program Files\\Corvane\\corvane.exe", "C:\\ProgramData\\Corvane",
                                "C:\\ProgramData\\Corvane\\logs\\corvane.log"),
            "\"C:\\Program Files\\Corvane\\corvane.exe\" --data-dir \"C:\\ProgramData\\Corvane\" --log-file "
            "\"C:\\ProgramData\\Corvane\\logs\\corvane.log\" run");
}

TEST(ControlHandler, StopAndShutdownStopInterrogateIsAnsweredOthersAreNotImplemented) {
  // Each answer pairs whether the service must stop with the code handed back to Windows.
  // Interrogate succeeds with 0 and stops nothing; 120 is the system's code for a call that is not
  // implemented.
  const std::pair<std::uint32_t, ControlAnswer> cases[] = {
      {1, {true, 0}},        // SERVICE_CONTROL_STOP
      {5, {true, 0}},        // SERVICE_CONTROL_SHUTDOWN
      {4, {false, 0}},       // SERVICE_CONTROL_INTERROGATE
      {2, {false, 120}},     // PAUSE
      {3, {false, 120}},     // CONTINUE
      {15, {false, 120}},    // PRESHUTDOWN
      {0x0E, {false, 120}},  // SESSIONCHANGE (not asked for)
      {0xFFFFFFFF, {false, 120}},
  };
  for (const auto& [control, answer] : cases) EXPECT_EQ(answer_control(control), answer) << control;
}

TEST(FolderAccess, ProtectedListsGrantSystemAndAdministratorsAndUsersReadOnlyTheMachineFolder) {
  // P cuts the folder off from its parent's entries, and OICI passes these entries on to files and
  // subfolders. The last entry gives the Users group read and execute rights only.
  EXPECT_EQ(protected_folder_sddl(MACHINE_FOLDER_ACCESS),
            "D:P(A;OICI;0x1f01ff;;;S-1-5-18)(A;OICI;0x1f01ff;;;S-1-5-32-544)(A;OICI;0x1200a9;;;S-1-5-32-545)");
  // With no entry for Users and nothing inherited, ordinary accounts get no access from this list.
  EXPECT_EQ(protected_folder_sddl(IDENTITY_FOLDER_ACCESS),
            "D:P(A;OICI;0x1f01ff;;;S-1-5-18)(A;OICI;0x1f01ff;;;S-1-5-32-544)");
}

TEST(WinapiError, NamesTheCallLayerAndCarriesTheSystemError) {
  const Error e = winapi_error(std::error_code(5, std::system_category()));
  EXPECT_EQ(e.message(), "IO error in winapi call");
  ASSERT_EQ(e.causes().size(), 1u);
  // Only the ending is compared, since the words before it come from the system.
  EXPECT_TRUE(e.causes()[0].ends_with(" (os error 5)")) << e.causes()[0];
}

TEST(SupervisionRules, BackoffDoublesUpToThirtySecondsAndResetsAfterALongRun) {
  std::vector<long> seen;
  std::chrono::seconds b = FIRST_BACKOFF;
  for (int i = 0; i < 7; ++i) {
    // The value is recorded before it advances, so the list starts with the first back-off itself.
    seen.push_back(b.count());
    b = next_backoff(b);
  }
  // Doubling 16 would give 32, so the limit makes it 30, where it stays.
  EXPECT_EQ(seen, (std::vector<long>{2, 4, 8, 16, 30, 30, 30}));

  // A run of over 60000 ms brings the wait back to 2 s. Any other run keeps the current wait
  // unchanged, as 4 s stays 4 s after 0 ms: the growth comes from next_backoff, not from here.
  const struct {
    std::chrono::seconds current;
    std::chrono::milliseconds ran;
    std::chrono::seconds wait;
  } exits[] = {
      {16s, 61000ms, 2s},   // ran longer than a minute
      {16s, 60000ms, 16s},  // exactly a minute is not longer
      {30s, 60001ms, 2s},
      {4s, 0ms, 4s},
  };
  for (const auto& e : exits) EXPECT_EQ(backoff_after_exit(e.current, e.ran), e.wait) << e.ran.count();
}

TEST(SupervisionRules, ConfigChangeAndSessionChange) {
  // A missing file counts as a state of its own: going to or from it is a change, staying in it is
  // not.
  const struct {
    ConfigStamp baseline, now;
    bool changed;
  } configs[] = {
      {100, 100, false},
      {100, 101, true},                     // touched
      {100, std::nullopt, true},            // deleted
      {std::nullopt, 5, true},              // created
      {std::nullopt, std::nullopt, false},  // still missing
  };
  for (const auto& c : configs) EXPECT_EQ(config_changed(c.baseline, c.now), c.changed);

  EXPECT_TRUE(session_unchanged(1, 1));
  EXPECT_FALSE(session_unchanged(1, 2));
  // Having no console session at all also counts as a change from session 1.
  EXPECT_FALSE(session_unchanged(1, std::nullopt));
  EXPECT_EQ(session_changed_text(1, 2),
            "console session changed from 1 to 2 (someone signed in, switched user, or connected with Remote "
            "Desktop); restarting Corvane");
  EXPECT_EQ(session_changed_text(3, std::nullopt),
            "console session changed from 3 to none (someone signed in, switched user, or connected with Remote "
            "Desktop); restarting Corvane");
}

}  // namespace
}  // namespace corvane::winsvc
