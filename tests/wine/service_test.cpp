// The Windows service against Wine's service manager: every command's exact output,
// and the service main starting, restarting and stopping its worker, as service.log
// and the prefix's processes show it.
//
// Wine gives a service the environment value ProgramData=C:\users\Public (an ordinary
// process sees C:\ProgramData), so the service and the commands would use two
// machine-wide folders; the test links C:\users\Public\Corvane to C:\ProgramData\Corvane
// so that both see one folder, as on Windows.
#include <gtest/gtest.h>

#include <regex>

#include "harness/log_watch.hpp"
#include "harness/net.hpp"
#include "wine_fixture.hpp"
#include "wine_processes.hpp"

namespace corvane::wine {
namespace {

namespace fs = std::filesystem;
using e2e::Hit;
using e2e::LogFile;
using e2e::parse_log_line;

const std::string SVC = "C:\\ProgramData\\Corvane";
const std::string STATUS_TAIL = "Config:      " + SVC + "\\corvane.toml\nLogs:        " + SVC + "\\logs\n";
constexpr auto WAIT = 30s;

class WineService : public ::testing::Test {
 protected:
  void SetUp() override {
    wine = std::make_unique<Wine>(scratch.path());
    svc = wine->drive_c() / "ProgramData" / "Corvane";
    // A service left from an earlier run goes first.
    (void)wine->corvane({"service", "uninstall"});
    wine->restart();
    fs::remove_all(svc);
    const fs::path public_link = wine->drive_c() / "users" / "Public" / "Corvane";
    fs::remove_all(public_link);
    fs::create_symlink("../../ProgramData/Corvane", public_link);
    service_log = std::make_unique<LogFile>(svc / "logs" / "service.log");
    worker_log = std::make_unique<LogFile>(svc / "logs" / "corvane.log");
  }

  void TearDown() override {
    if (HasFailure()) {
      std::printf("----- service.log\n%s----- corvane.log (end)\n%s\n", service_log->contents().c_str(),
                  tail(worker_log->contents()).c_str());
    }
    (void)wine->corvane({"service", "uninstall"});
  }

  static std::string tail(const std::string& text) {
    return text.size() > 4000 ? text.substr(text.size() - 4000) : text;
  }

  // Runs `corvane.exe service ARGS`; expects exit code 0, exactly `out` and nothing on stderr.
  void expect_ok(const std::vector<std::string>& args, const std::string& out) {
    std::vector<std::string> all = {"service"};
    all.insert(all.end(), args.begin(), args.end());
    const RunResult r = wine->corvane(all);
    EXPECT_EQ(r.exit_code(), 0) << describe(r);
    EXPECT_EQ(r.out, out) << describe(r);
    EXPECT_EQ(r.err, "") << describe(r);
  }

  // Waits for a service.log line whose message contains `needle` (from line `from`).
  Hit expect_service_log(const std::string& needle, std::size_t from) {
    auto hit = service_log->wait_for(needle, WAIT, from);
    if (!hit) throw std::runtime_error("service.log has no \"" + needle + "\" from line " + std::to_string(from));
    return *hit;
  }

  // The Windows process id of the worker that wrote the starting line at or after `from`.
  std::pair<std::string, std::size_t> worker_pid(std::size_t from) {
    static const std::regex starting(R"(Corvane 1\.0\.2602 starting \(pid (\d+), windows x86_64\).*)");
    auto hit = worker_log->wait_for_message(starting, WAIT, from);
    if (!hit) throw std::runtime_error("corvane.log has no starting line from line " + std::to_string(from));
    std::smatch m;
    const std::string message = parse_log_line(hit->line)->message;
    std::regex_match(message, m, starting);
    return {m[1], hit->index};
  }

  double seconds_between(const Hit& a, const Hit& b) {
    return log_time_seconds(parse_log_line(b.line)->time) - log_time_seconds(parse_log_line(a.line)->time);
  }

  std::vector<int> workers() { return prefix_processes(wine->prefix(), {"corvane.exe", "--log-file"}); }

  testing::TempDir scratch{"corvane-wine-service"};
  std::unique_ptr<Wine> wine;
  fs::path svc;
  std::unique_ptr<LogFile> service_log, worker_log;
};

TEST_F(WineService, InstallControlSuperviseAndRemove) {
  // Not installed, then installed without starting.
  expect_ok({"status"}, "Service: not installed\n" + STATUS_TAIL + "Fingerprint: (created on first service start)\n");
  expect_ok({"install", "--no-start"}, "Corvane service installed.\nConfig: " + SVC + "\\corvane.toml\n");
  expect_ok({"status"}, "Service: Stopped\n" + STATUS_TAIL + "Fingerprint: (created on first service start)\n");
  EXPECT_TRUE(fs::is_directory(svc / "identity"));

  const RunResult twice = wine->corvane({"service", "install"});
  EXPECT_EQ(twice.exit_code(), 1) << describe(twice);
  EXPECT_TRUE(twice.out.empty()) << describe(twice);
  EXPECT_TRUE(twice.err.starts_with("Error: creating service (already installed? run as administrator?)\n\nCaused "
                                    "by:\n    0: IO error in winapi call\n    1: ") &&
              twice.err.ends_with(" (os error 1073)\n"))
      << describe(twice);

  expect_ok({"stop"}, "Corvane service stopped.\n");

  const RunResult typed = wine->corvane({"service", "run"});
  EXPECT_EQ(typed.exit_code(), 1) << describe(typed);
  EXPECT_TRUE(
      typed.err.starts_with("Error: not started by the Service Control Manager\n\nCaused by:\n    0: IO error "
                            "in winapi call\n"))
      << describe(typed);
  ASSERT_FALSE(HasFailure());

  // Started without a configuration: it waits for one, then the worker runs in the
  // console session with the machine-wide folder.
  expect_ok({"start"}, "Corvane service started.\n");
  const Hit waiting = expect_service_log("waiting for config at C:\\users\\Public\\Corvane\\corvane.toml", 0);
  EXPECT_TRUE(service_log->find("service started (Corvane 1.0.2602)")) << service_log->contents();
  const int port = e2e::free_tcp_port();
  testing::write_file(svc / "corvane.toml",
                      "name = \"winbox\"\n[client]\nserver = \"127.0.0.1:" + std::to_string(port) +
                          "\"\nserver_fingerprint = \"" + std::string(64, 'a') + "\"\n");
  const Hit started = expect_service_log("started Corvane in session ", waiting.index + 1);
  auto [pid, line] = worker_pid(0);
  EXPECT_EQ(workers().size(), 1u);  // one worker, seen from this side too
  EXPECT_NE(worker_log->find("\"--data-dir\", \"C:\\\\users\\\\Public\\\\Corvane\", \"--log-file\", "
                             "\"C:\\\\users\\\\Public\\\\Corvane\\\\logs\\\\corvane.log\", \"run\"]"),
            std::nullopt)
      << worker_log->contents();
  for (int i = 0; i < 300 && !fs::exists(svc / "fingerprint.txt"); ++i) std::this_thread::sleep_for(100ms);
  const std::string fingerprint = testing::read_file(svc / "fingerprint.txt");
  ASSERT_EQ(fingerprint.size(), 66u);
  expect_ok({"status"}, "Service: Running\n" + STATUS_TAIL + "Fingerprint: " + fingerprint.substr(0, 64) + "\n");

  const RunResult again = wine->corvane({"service", "start"});
  EXPECT_EQ(again.exit_code(), 1);
  EXPECT_TRUE(again.err.starts_with("Error: starting service\n\nCaused by:\n") &&
              again.err.ends_with(" (os error 1056)\n"))
      << describe(again);
  ASSERT_FALSE(HasFailure());

  // A killed worker is started again after 2 s; killed again at once, after 4 s.
  std::size_t from = started.index + 1;
  for (const double backoff : {2.0, 4.0}) {
    const RunResult kill = wine->run("taskkill", {"/F", "/PID", pid});
    ASSERT_EQ(kill.exit_code(), 0) << describe(kill);
    const Hit exited = expect_service_log("Corvane exited with code ", from);
    const Hit restarted = expect_service_log("started Corvane in session ", exited.index + 1);
    const double waited = seconds_between(exited, restarted);
    EXPECT_GE(waited, backoff);
    EXPECT_LT(waited, backoff * 2);
    std::tie(pid, line) = worker_pid(line + 1);
    from = restarted.index + 1;
  }

  // A new last-write time of the configuration restarts the worker.
  fs::last_write_time(svc / "corvane.toml", fs::last_write_time(svc / "corvane.toml") + 10s);
  const Hit changed = expect_service_log("config changed; restarting Corvane", from);
  from = expect_service_log("started Corvane in session ", changed.index + 1).index + 1;

  expect_ok({"restart"}, "Corvane service stopped.\nCorvane service restarted.\n");
  const Hit stopped = expect_service_log("service stopped", from);
  const Hit back = expect_service_log("service started (Corvane 1.0.2602)", stopped.index + 1);
  from = expect_service_log("started Corvane in session ", back.index + 1).index + 1;

  // Stopping ends the worker before the service reports Stopped: asked to stop, it
  // ends by itself, as a stop by request does (with code 0).
  const std::size_t worker_from = worker_log->lines().size();
  expect_ok({"stop"}, "Corvane service stopped.\n");
  const Hit ended = expect_service_log("Corvane stopped with code 0", from);
  expect_service_log("service stopped", ended.index + 1);
  EXPECT_EQ(service_log->lines().back().substr(27), "  INFO corvane::winsvc: service stopped");
  EXPECT_TRUE(workers().empty());
  EXPECT_TRUE(worker_log->find("stopping (service stop): ending file transfers", worker_from))
      << worker_log->contents();

  // Removing a running service stops it first and keeps the machine-wide folder.
  from = service_log->lines().size();
  expect_ok({"start"}, "Corvane service started.\n");
  expect_service_log("started Corvane in session ", from);
  expect_ok({"uninstall"}, "Corvane service removed. Config and identity in " + SVC + " were kept.\n");
  EXPECT_TRUE(workers().empty());
  expect_ok({"status"}, "Service: not installed\n" + STATUS_TAIL + "Fingerprint: " + fingerprint.substr(0, 64) + "\n");
  EXPECT_TRUE(fs::exists(svc / "corvane.toml") && fs::exists(svc / "identity" / "cert.der") &&
              fs::exists(svc / "identity" / "key.der"));
}

}  // namespace
}  // namespace corvane::wine
