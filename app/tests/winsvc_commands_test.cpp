// The `service` commands against a scripted service manager: the exact lines, the
// error reports, the access asked for, and the stop wait in scripted time.
#include "winsvc/service_admin.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>

#include <fmt/format.h>

#include "corvane/host/os_error.hpp"
#include "shell/error_report.hpp"
#include "winsvc/service_constants.hpp"

namespace corvane::winsvc {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Uses the system category, so a code such as 5 takes its meaning and message from the platform
// running the test.
std::error_code sys(int code) { return {code, std::system_category()}; }

constexpr int ACCESS_DENIED = 5;
constexpr int ALREADY_RUNNING = 1056;
constexpr int SERVICE_EXISTS = 1073;
constexpr int SERVICE_NOT_ACTIVE = 1062;

// One scripted machine: a service manager that holds at most the service `Corvane`.
struct Machine {
  // The registered service; nullopt when not installed.
  std::optional<std::string> command_line;
  // The states the next status queries report, front first; the last one stays.
  std::deque<std::uint32_t> states{1};
  bool stops_on_request = true;                 // a Stop control makes the service report StopPending, then Stopped
  // The keys are the words the fakes pass to failure(), such as "connect", "open service" or
  // "failure actions". A key that no fake looks up has no effect, so a misspelt one leaves the
  // call succeeding.
  std::map<std::string, std::error_code> fail;  // call name -> its error
  // With nullopt, reading the file fails with code 2; an empty string is a file that exists but
  // holds nothing. The status tests tell these two apart.
  std::optional<std::string> fingerprint_file;  // content of fingerprint.txt

  // The fakes log a call before looking up its scripted failure, so refused attempts appear here
  // too. Asking for the program path, reading a file, printing and the clock calls are not logged.
  std::vector<std::string> calls;
  std::vector<std::string> printed;
  // Scripted time, moved only by FakeHost::sleep. Waits are therefore exact and take no real time.
  std::chrono::steady_clock::time_point clock{};

  std::optional<std::error_code> failure(const std::string& call) {
    auto it = fail.find(call);
    if (it == fail.end()) return std::nullopt;
    return it->second;
  }
  // Looks at the front state without using it up, unlike query_state(). The deque must never be
  // empty, because front() on an empty deque is undefined.
  std::uint32_t state() const { return states.front(); }
  void set_state(std::uint32_t s) { states = {s}; }
};

// A handle to the scripted service. It keeps no state of its own: handles opened one after another
// act on the same Machine, which must outlive them.
class FakeService final : public Service {
 public:
  FakeService(Machine& m) : m_(m) {}
  SysResult<std::uint32_t> query_state() override {
    m_.calls.push_back("query");
    if (auto e = m_.failure("query")) return std::unexpected(*e);
    const std::uint32_t s = m_.states.front();
    // Uses up one scripted state per query but keeps the last. With {3, 3, 3, 1}, queries give 3,
    // 3, 3, 1 and then 1 for good.
    if (m_.states.size() > 1) m_.states.pop_front();
    return s;
  }
  SysResult<void> start() override {
    m_.calls.push_back("start");
    if (auto e = m_.failure("start")) return std::unexpected(*e);
    // Start works only from state 1. After a stop request the front is still 3 until enough
    // queries have run, so a restart that did not wait for Stopped would fail here with
    // ALREADY_RUNNING.
    if (m_.state() != 1) return std::unexpected(sys(ALREADY_RUNNING));
    // Goes straight to Running, with no StartPending in between.
    m_.set_state(4);
    return {};
  }
  SysResult<void> send_stop() override {
    m_.calls.push_back("stop");
    // A scripted refusal returns before the states are touched, so the service goes on reporting
    // its old state.
    if (auto e = m_.failure("stop")) return std::unexpected(*e);
    if (m_.state() == 1) return std::unexpected(sys(SERVICE_NOT_ACTIVE));
    // Either three StopPending answers and then Stopped, or StopPending for ever, which drives a
    // waiting caller into its timeout.
    if (m_.stops_on_request)
      m_.states = {3, 3, 3, 1};
    else
      m_.states = {3};
    return {};
  }
  SysResult<void> set_description(std::string_view text) override {
    m_.calls.push_back("describe " + std::string(text));
    if (auto e = m_.failure("describe")) return std::unexpected(*e);
    return {};
  }
  SysResult<void> set_failure_actions(int restarts, std::uint32_t delay_ms, std::uint32_t reset_s) override {
    // The log entry carries the numbers, while the failure key below is the bare "failure
    // actions".
    m_.calls.push_back(fmt::format("failure actions {} x {} ms, reset {} s", restarts, delay_ms, reset_s));
    if (auto e = m_.failure("failure actions")) return std::unexpected(*e);
    return {};
  }
  SysResult<void> remove() override {
    m_.calls.push_back("delete");
    if (auto e = m_.failure("delete")) return std::unexpected(*e);
    // Clearing the command line is what makes the service not installed: a later open_service()
    // then fails with ERROR_SERVICE_MISSING.
    m_.command_line.reset();
    return {};
  }

 private:
  Machine& m_;
};

class FakeManager final : public ServiceManager {
 public:
  FakeManager(Machine& m) : m_(m) {}
  SysResult<std::unique_ptr<Service>> open_service(std::uint32_t access) override {
    m_.calls.push_back(fmt::format("open service 0x{:x}", access));
    // A scripted failure comes before the check for a missing service, so "open service" can fail
    // with another code whether or not the service is installed.
    if (auto e = m_.failure("open service")) return std::unexpected(*e);
    if (!m_.command_line) return std::unexpected(sys(ERROR_SERVICE_MISSING));
    return std::make_unique<FakeService>(m_);
  }
  SysResult<std::unique_ptr<Service>> create_service(std::string_view command_line) override {
    m_.calls.push_back("create " + std::string(command_line));
    if (auto e = m_.failure("create")) return std::unexpected(*e);
    // Creating over an existing service fails and leaves its command line as it was. A new one
    // starts out Stopped, so a start can follow at once.
    if (m_.command_line) return std::unexpected(sys(SERVICE_EXISTS));
    m_.command_line = command_line;
    m_.set_state(1);
    return std::make_unique<FakeService>(m_);
  }

 private:
  Machine& m_;
};

// The outermost fake: commands reach the manager, the files, the output and the clock through it.
// It hands out managers bound to the same Machine, so what one connection changes the next one
// sees.
class FakeHost final : public ServiceHost {
 public:
  explicit FakeHost(Machine& m) : m_(m) {}
  SysResult<std::unique_ptr<ServiceManager>> connect(std::uint32_t access) override {
    m_.calls.push_back(fmt::format("connect 0x{:x}", access));
    if (auto e = m_.failure("connect")) return std::unexpected(*e);
    return std::make_unique<FakeManager>(m_);
  }
  SysResult<fs::path> program_path() override {
    if (auto e = m_.failure("program path")) return std::unexpected(*e);
    return fs::path("C:\\Program Files\\Corvane\\corvane.exe");
  }
  fs::path data_dir() override { return "C:\\ProgramData\\Corvane"; }
  Result<void> prepare_data_dir(const fs::path& dir) override {
    m_.calls.push_back("prepare " + dir.string());
    // This call returns Result, not SysResult, so the scripted code has to be turned into an error
    // with os_error first.
    if (auto e = m_.failure("prepare")) return std::unexpected(os_error(*e));
    return {};
  }
  SysResult<std::string> read_file(const fs::path& path) override {
    // Joining the folder and the file name uses the separator of the platform running the test, so
    // both spellings are accepted. Any other path fails as not found.
    if (path.string() != "C:\\ProgramData\\Corvane/fingerprint.txt" &&
        path.string() != "C:\\ProgramData\\Corvane\\fingerprint.txt")
      return std::unexpected(sys(2));
    if (!m_.fingerprint_file) return std::unexpected(sys(2));
    return *m_.fingerprint_file;
  }
  void print(std::string_view line) override { m_.printed.emplace_back(line); }
  std::chrono::steady_clock::time_point now() override { return m_.clock; }
  // Advances the scripted clock by exactly the requested time and returns at once. A wait loop
  // that never slept would never reach its deadline.
  void sleep(std::chrono::milliseconds d) override { m_.clock += d; }

 private:
  Machine& m_;
};

// The paths as the commands show them (the folder joined with the host's separator).
const std::string DIR = "C:\\ProgramData\\Corvane";
std::string in_dir(const char* name) { return (fs::path(DIR) / name).string(); }

// A machine with the service registered and in the given state. The command line is arbitrary,
// since opening the service only checks that there is one.
Machine installed(std::uint32_t state) {
  Machine m;
  m.command_line = "C:\\x.exe service run";
  m.set_state(state);
  return m;
}

// Turns success into "ok" and an error into its full report, so one string comparison checks both
// the outcome and the exact wording.
std::string report(const Result<void>& r) { return r ? std::string("ok") : format_error_report(r.error()); }

// The message for a code differs between platforms, so expected reports are built from it instead
// of holding fixed text.
std::string os_text(int code) { return os_error_text(sys(code)); }

TEST(ServiceCommands, InstallRegistersDescribesPreparesAndPrintsTheConfigPath) {
  for (const bool no_start : {true, false}) {
    Machine m;
    FakeHost host(m);
    ASSERT_EQ(report(install_service(host, no_start)), "ok");
    EXPECT_EQ(m.command_line, "\"C:\\Program Files\\Corvane\\corvane.exe\" service run");
    // The whole list is compared, so an extra, missing or reordered call fails the test. The data
    // folder is prepared after registration but before the start, so the service finds it ready.
    std::vector<std::string> calls = {
        "connect 0x3",
        "create \"C:\\Program Files\\Corvane\\corvane.exe\" service run",
        "describe Shares this computer's keyboard, mouse, clipboard and files with other computers.",
        "failure actions 3 x 5000 ms, reset 86400 s",
        "prepare " + DIR,
    };
    std::vector<std::string> lines = {"Corvane service installed.", "Config: " + in_dir("corvane.toml")};
    if (!no_start) {
      calls.push_back("start");
      lines.push_back("Corvane service started.");
    }
    EXPECT_EQ(m.calls, calls);
    EXPECT_EQ(m.printed, lines);
    EXPECT_EQ(m.state(), no_start ? 1u : 4u);
  }
}

// Each case scripts one failure, runs one command, and compares the full report and the printed
// lines. The printed lines show how far the command got: an install whose start fails has already
// reported the installation, while one whose description fails has printed nothing.
TEST(ServiceCommands, FailuresCarryTheirContextAndKeepWhatWasPrinted) {
  const struct {
    const char* what;
    std::function<void(Machine&)> setup;
    std::function<Result<void>(ServiceHost&)> run;
    std::string report;
    std::vector<std::string> printed;
  } cases[] = {
      {"install without administrator rights",
       [](Machine& m) { m.fail["connect"] = sys(ACCESS_DENIED); },
       [](ServiceHost& h) { return install_service(h, true); },
       "Error: opening the Service Control Manager (run as administrator)\n\nCaused by:\n    0: IO error in "
       "winapi call\n    1: " +
           os_text(ACCESS_DENIED) + "\n",
       {}},
      {"second install",
       [](Machine& m) { m.command_line = "x"; },
       [](ServiceHost& h) { return install_service(h, true); },
       "Error: creating service (already installed? run as administrator?)\n\nCaused by:\n    0: IO error in "
       "winapi call\n    1: " +
           os_text(SERVICE_EXISTS) + "\n",
       {}},
      {"install whose start fails",
       [](Machine& m) { m.fail["start"] = sys(ACCESS_DENIED); },
       [](ServiceHost& h) { return install_service(h, false); },
       "Error: starting service\n\nCaused by:\n    0: IO error in winapi call\n    1: " + os_text(ACCESS_DENIED) + "\n",
       {"Corvane service installed.", "Config: " + in_dir("corvane.toml")}},
      {"install whose description fails",
       [](Machine& m) { m.fail["describe"] = sys(ACCESS_DENIED); },
       [](ServiceHost& h) { return install_service(h, false); },
       "Error: IO error in winapi call\n\nCaused by:\n    " + os_text(ACCESS_DENIED) + "\n",
       {}},
      {"install without the program path",
       [](Machine& m) { m.fail["program path"] = sys(ACCESS_DENIED); },
       [](ServiceHost& h) { return install_service(h, false); },
       "Error: " + os_text(ACCESS_DENIED) + "\n",
       {}},
      {"start of a running service",
       [](Machine& m) { m = installed(4); },
       [](ServiceHost& h) { return start_service(h); },
       "Error: starting service\n\nCaused by:\n    0: IO error in winapi call\n    1: " + os_text(ALREADY_RUNNING) +
           "\n",
       {}},
      {"start of a service that is not installed",
       [](Machine&) {},
       [](ServiceHost& h) { return start_service(h); },
       "Error: opening the Corvane service (is it installed? are you administrator?)\n\nCaused by:\n    0: IO error "
       "in winapi call\n    1: " +
           os_text(ERROR_SERVICE_MISSING) + "\n",
       {}},
      {"restart whose start fails",
       [](Machine& m) {
         // This assignment replaces the whole Machine, so it must come before the failure is set;
         // the other way round the failure would be lost.
         m = installed(4);
         m.fail["start"] = sys(ACCESS_DENIED);
       },
       [](ServiceHost& h) { return restart_service(h); },
       "Error: starting service\n\nCaused by:\n    0: IO error in winapi call\n    1: " + os_text(ACCESS_DENIED) + "\n",
       {"Corvane service stopped."}},
      {"uninstall whose delete fails",
       [](Machine& m) {
         // Already stopped, so the deletion is reached without a stop request or a wait.
         m = installed(1);
         m.fail["delete"] = sys(ACCESS_DENIED);
       },
       [](ServiceHost& h) { return uninstall_service(h); },
       "Error: IO error in winapi call\n\nCaused by:\n    " + os_text(ACCESS_DENIED) + "\n",
       {}},
      {"stop whose status query fails",
       [](Machine& m) {
         m = installed(4);
         // Fails every status query, including the first. The error comes back without added
         // context, unlike a failure to open or start the service.
         m.fail["query"] = sys(ACCESS_DENIED);
       },
       [](ServiceHost& h) { return stop_service(h); },
       "Error: IO error in winapi call\n\nCaused by:\n    " + os_text(ACCESS_DENIED) + "\n",
       {}},
      {"stop of a service in an unknown state",
       [](Machine& m) { m = installed(9); },
       [](ServiceHost& h) { return stop_service(h); },
       "Error: invalid service status value\n\nCaused by:\n    invalid unsigned integer for the target type: 9\n",
       {}},
  };
  for (const auto& c : cases) {
    Machine m;
    c.setup(m);
    FakeHost host(m);
    EXPECT_EQ(report(c.run(host)), c.report) << c.what;
    EXPECT_EQ(m.printed, c.printed) << c.what;
  }
}

// Pins the access masks, so that a command does not start asking for more rights than it needs.
// Restart connects twice, using the mask of stop (0x24) and then that of start (0x10). Uninstall
// asks for 0x10024, the mask of stop plus the Windows delete right, 0x10000.
TEST(ServiceCommands, EachCommandAsksForItsOwnAccess) {
  const struct {
    std::function<Result<void>(ServiceHost&)> run;
    std::vector<std::string> opens;
  } cases[] = {
      {[](ServiceHost& h) { return uninstall_service(h); }, {"connect 0x1", "open service 0x10024"}},
      {[](ServiceHost& h) { return start_service(h); }, {"connect 0x1", "open service 0x10"}},
      {[](ServiceHost& h) { return stop_service(h); }, {"connect 0x1", "open service 0x24"}},
      {[](ServiceHost& h) { return restart_service(h); },
       {"connect 0x1", "open service 0x24", "connect 0x1", "open service 0x10"}},
      {[](ServiceHost& h) { return print_service_status(h); }, {"connect 0x1", "open service 0x4"}},
  };
  for (const auto& c : cases) {
    // From Stopped, stop and uninstall need no control and start succeeds, so all the commands get
    // through their opens without waiting. The results are dropped because only the opens matter
    // here.
    Machine m = installed(1);
    FakeHost host(m);
    (void)c.run(host);
    std::vector<std::string> opens;
    for (const auto& call : m.calls)
      if (call.starts_with("connect") || call.starts_with("open")) opens.push_back(call);
    EXPECT_EQ(opens, c.opens);
  }
}

// Covers the state names and the reading of the fingerprint file. Surrounding blanks and line ends
// are trimmed, and an empty file gives an empty value. A missing file, or one whose bytes are not
// valid UTF-8 (0xff 0xfe), gives the "created on first service start" text instead.
TEST(ServiceStatus, FourLinesWithTheStateOrNotInstalled) {
  const std::string fp(64, 'a');
  const struct {
    std::optional<std::uint32_t> state;  // nullopt: not installed
    std::optional<std::string> fingerprint_file;
    std::string service_line, fingerprint_line;
  } cases[] = {
      {std::nullopt, std::nullopt, "Service: not installed", "Fingerprint: (created on first service start)"},
      {1, std::nullopt, "Service: Stopped", "Fingerprint: (created on first service start)"},
      {4, fp + "\r\n", "Service: Running", "Fingerprint: " + fp},
      {2, "", "Service: StartPending", "Fingerprint: "},
      {7, " \t" + fp + "\n\n", "Service: Paused", "Fingerprint: " + fp},
      {3, std::string("\xff\xfe", 2), "Service: StopPending", "Fingerprint: (created on first service start)"},
  };
  for (const auto& c : cases) {
    // A default Machine has no command line and so counts as not installed, although its state
    // list holds 1.
    Machine m = c.state ? installed(*c.state) : Machine{};
    m.fingerprint_file = c.fingerprint_file;
    FakeHost host(m);
    ASSERT_EQ(report(print_service_status(host)), "ok");
    EXPECT_EQ(m.printed, (std::vector<std::string>{c.service_line, "Config:      " + in_dir("corvane.toml"),
                                                   "Logs:        " + in_dir("logs"), c.fingerprint_line}));
  }
}

// The counterpart of the "not installed" line above: a refused open must not be mistaken for a
// missing service.
TEST(ServiceStatus, OnlyAMissingServiceIsNotInstalledOtherFailuresAreReported) {
  const struct {
    const char* call;
    int code;
    std::string report;
  } cases[] = {
      {"open service", ACCESS_DENIED,
       "Error: opening the Corvane service (is it installed? are you administrator?)\n\nCaused by:\n    0: IO error "
       "in winapi call\n    1: " +
           os_text(ACCESS_DENIED) + "\n"},
      {"connect", ACCESS_DENIED,
       "Error: opening the Service Control Manager (run as administrator)\n\nCaused by:\n    0: IO error in winapi "
       "call\n    1: " +
           os_text(ACCESS_DENIED) + "\n"},
      {"connect", 1115,  // ERROR_SHUTDOWN_IN_PROGRESS
       "Error: opening the Service Control Manager (run as administrator)\n\nCaused by:\n    0: IO error in winapi "
       "call\n    1: " +
           os_text(1115) + "\n"},
      {"query", ACCESS_DENIED, "Error: IO error in winapi call\n\nCaused by:\n    " + os_text(ACCESS_DENIED) + "\n"},
  };
  for (const auto& c : cases) {
    Machine m = installed(4);
    m.fail[c.call] = sys(c.code);
    FakeHost host(m);
    EXPECT_EQ(report(print_service_status(host)), c.report) << c.call;
    // Not even the Config and Logs lines appear, so the state must be obtained before anything is
    // printed.
    EXPECT_TRUE(m.printed.empty()) << c.call;
  }
}

// The first query sees Running, and the stop request then scripts 3, 3, 3, 1. The 750 ms expected
// below also fixes the order of the loop: it queries before it pauses, since pausing first would
// make four pauses, 1000 ms.
TEST(ServiceStop, WaitsForStoppedPollingEveryQuarterSecond) {
  Machine m = installed(4);
  FakeHost host(m);
  const auto t0 = m.clock;
  ASSERT_EQ(report(stop_service(host)), "ok");
  EXPECT_EQ(m.printed, std::vector<std::string>{"Corvane service stopped."});
  // StopPending three times, then Stopped: three pauses of 250 ms.
  EXPECT_EQ(m.clock - t0, 750ms);
  EXPECT_EQ(m.state(), 1u);
}

TEST(ServiceStop, AStoppedServiceIsReportedAtOnceWithoutAControl) {
  Machine m = installed(1);
  FakeHost host(m);
  ASSERT_EQ(report(stop_service(host)), "ok");
  EXPECT_EQ(m.printed, std::vector<std::string>{"Corvane service stopped."});
  EXPECT_EQ(std::count(m.calls.begin(), m.calls.end(), "stop"), 0);
  // The clock is still at its starting value, so not a single pause was made.
  EXPECT_EQ(m.clock, std::chrono::steady_clock::time_point{});
}

TEST(ServiceStop, AServiceThatDoesNotStopWithinTwentySecondsIsAnError) {
  Machine m = installed(4);
  m.stops_on_request = false;
  FakeHost host(m);
  const auto t0 = m.clock;
  EXPECT_EQ(report(stop_service(host)),
            "Error: the Corvane service did not stop within 20 seconds (state: StopPending)\n");
  EXPECT_TRUE(m.printed.empty());
  // The wait must last the full 20 seconds but may overrun by at most one polling step of 250 ms.
  EXPECT_GE(m.clock - t0, 20s);
  EXPECT_LE(m.clock - t0, 20s + 250ms);

  // restart stops there: no start is attempted.
  Machine r = installed(4);
  r.stops_on_request = false;
  FakeHost rhost(r);
  EXPECT_EQ(report(restart_service(rhost)),
            "Error: the Corvane service did not stop within 20 seconds (state: StopPending)\n");
  // Starting a service that is still stopping would fail with ALREADY_RUNNING and hide the
  // timeout, so restart must return the stop error first.
  EXPECT_EQ(std::count(r.calls.begin(), r.calls.end(), "start"), 0);
  EXPECT_TRUE(r.printed.empty());
}

// The refused request leaves the service Running, so the wait runs out and the report names that
// state. The access error itself does not appear in it.
TEST(ServiceStop, ARefusedControlStillWaitsAndReportsTheTimeout) {
  Machine m = installed(4);
  m.fail["stop"] = sys(ACCESS_DENIED);
  FakeHost host(m);
  EXPECT_EQ(report(stop_service(host)), "Error: the Corvane service did not stop within 20 seconds (state: Running)\n");
}

TEST(ServiceCommands, RestartPrintsStoppedThenRestarted) {
  Machine m = installed(4);
  FakeHost host(m);
  ASSERT_EQ(report(restart_service(host)), "ok");
  // Restart prints the line of stop, but its own "restarted" in place of the "started" line that
  // install prints.
  EXPECT_EQ(m.printed, (std::vector<std::string>{"Corvane service stopped.", "Corvane service restarted."}));
  EXPECT_EQ(m.state(), 4u);
}

TEST(ServiceCommands, UninstallStopsARunningServiceFirstAndPrintsOneLine) {
  for (const std::uint32_t state : {4u, 1u}) {
    Machine m = installed(state);
    FakeHost host(m);
    ASSERT_EQ(report(uninstall_service(host)), "ok");
    EXPECT_FALSE(m.command_line);
    // Exactly one line, even from Running: the "Corvane service stopped." of the stop command must
    // not appear here.
    EXPECT_EQ(m.printed,
              std::vector<std::string>{"Corvane service removed. Config and identity in " + DIR + " were kept."});
    EXPECT_EQ(std::count(m.calls.begin(), m.calls.end(), "stop"), state == 4u ? 1 : 0);
    if (state == 4u) {
      // Compares positions in the call log. A missing "delete" would give the end position and
      // pass, but the check above that the command line is gone already proves the deletion
      // happened.
      EXPECT_LT(std::find(m.calls.begin(), m.calls.end(), "stop"), std::find(m.calls.begin(), m.calls.end(), "delete"));
    }
  }
}

}  // namespace
}  // namespace corvane::winsvc
