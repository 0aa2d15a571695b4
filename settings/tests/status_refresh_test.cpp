/*
 * Checks how one refresh gathers the status from outside sources: the main log, screens.json, the
 * fingerprint file or identity, and the output of `corvane service status`. The fixture puts all
 * of them in a temporary folder, with a script standing in for the corvane program, and
 * refresh_status writes what it finds into app.status. The tests refresh the same app repeatedly,
 * because some values are rebuilt each time while a fingerprint once read is kept. Two helpers,
 * read_own_fingerprint and service_state_text, are also tested on their own.
 */
#include "state/status_refresh.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include <gtest/gtest.h>

#include "corvane/core/file_io.hpp"
#include "corvane/core/screens_json.hpp"
#include "corvane/host/log_line.hpp"
#include "corvane/net/fingerprint.hpp"
#include "corvane/testing/temp_dir.hpp"
#include "paths/resolve_paths.hpp"
#include "script_file.hpp"
#include "service/own_fingerprint.hpp"

namespace corvane::settings {
namespace {
namespace fs = std::filesystem;
using corvane::testing::TempDir;

// Uses the program's own formatter, so the log parser is tested on real lines. Each line brings
// its line feed, which the logs joined together below rely on.
std::string log_line(LogLevel level, std::string_view target, std::string_view message) {
  return format_log_line(std::chrono::system_clock::now(), level, target, message, false);
}

TEST(OwnFingerprint, FileOfTheServiceElseTheIdentity) {
  TempDir dir;
  Paths paths = per_user_paths(std::nullopt, dir.path() / "config", dir.path() / "data");

  auto created = read_own_fingerprint(paths, "desk");
  ASSERT_TRUE(created.has_value()) << created.error();
  const auto cert = read_whole_file(paths.identity_dir / "cert.der");
  ASSERT_TRUE(cert.has_value()) << "the identity is created when missing";
  // The fingerprint covers the raw bytes of the certificate file; the cast only turns the
  // characters read into the bytes the function takes.
  EXPECT_EQ(*created, cert_fingerprint(std::span(reinterpret_cast<const std::uint8_t*>(cert->data()), cert->size())));
  EXPECT_EQ(read_own_fingerprint(paths, "other"), created) << "an existing identity is read, not replaced";

  paths.fingerprint_file = dir.path() / "fingerprint.txt";
  EXPECT_EQ(read_own_fingerprint(paths, "desk"), created) << "no file: the identity";
  // The file exists but is empty once trimmed, which must not pass for a fingerprint. The same
  // trimming removes the Windows line ending from the real value below.
  ASSERT_FALSE(write_whole_file(*paths.fingerprint_file, " \r\n"));
  EXPECT_EQ(read_own_fingerprint(paths, "desk"), created) << "blank file: the identity";
  ASSERT_FALSE(write_whole_file(*paths.fingerprint_file, std::string(64, 'c') + "\r\n"));
  EXPECT_EQ(read_own_fingerprint(paths, "desk"), std::string(64, 'c'));

  ASSERT_FALSE(write_whole_file(dir.path() / "file", "x"));
  // The data folder is a plain file here, so no identity can be read or created beneath it.
  Paths broken = per_user_paths(std::nullopt, dir.path(), dir.path() / "file");
  auto failed = read_own_fingerprint(broken, "desk");
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().starts_with("could not read identity: ")) << failed.error();
}

class StatusRefresh : public ::testing::Test {
 protected:
  void SetUp() override {
    app.paths = per_user_paths(std::nullopt, dir.path() / "config", dir.path() / "data");
    app.form_name = "desk";
    app.own_monitors = {Monitor{"screen-0", {0, 0, 1920, 1080}, true}};
    app.windows_service = true;  // as on Windows; WithoutTheWindowsService... says otherwise
    fs::create_directories(dir.path() / "data");
    // The script notes its arguments in `calls` before anything else, so a test can tell whether
    // and how it was run. Anything but `service status` ends with code 9.
    testing::write_script(dir.path() / "bin" / "corvane",
                          "echo \"$@\" >> '" + (dir.path() / "calls").string() +
                              "'\n"
                              "[ \"$1 $2\" = \"service status\" ] || exit 9\n"
                              "echo 'Service: Running'\necho 'Config:      /etc/x'\necho 'Fingerprint: abc'");
    // Only the temporary bin folder is searched, so a corvane installed on this computer is never
    // started.
    search = {std::nullopt, (dir.path() / "bin").string()};
  }

  TempDir dir;
  SettingsApp app;
  MainProgramSearch search;
};

TEST_F(StatusRefresh, NothingWrittenYet) {
  // No program can be found in that folder, and the start error becomes the service text instead
  // of ending the refresh.
  refresh_status(app, {std::nullopt, "/nonexistent"});
  EXPECT_EQ(app.status.log_tail, "No log yet at " + app.paths.main_log_file.string());
  EXPECT_TRUE(app.status.connected.empty());
  EXPECT_TRUE(app.status.tried_to_connect.empty());
  EXPECT_EQ(app.status.screens.machines.size(), 1u);
  // Without a status file the list still holds this computer, under the form's name and with the
  // monitors the app already knows.
  EXPECT_EQ(app.status.screens.machines.at("desk"), (MachineScreens{true, app.own_monitors}));
  EXPECT_EQ(app.status.service, "could not run corvane: No such file or directory (os error 2)");
  EXPECT_TRUE(app.status.own_fingerprint.has_value()) << "the identity is created";
  EXPECT_TRUE(app.last_refresh.has_value());
}

TEST_F(StatusRefresh, FromLogStatusFileAndServiceStatus) {
  const std::string turned_away(64, 'b'), trusted(64, 'a');
  std::string log;
  log += log_line(LogLevel::Info, "corvane::server", "server 'desk' listening on 0.0.0.0:24850");
  log += log_line(LogLevel::Info, "corvane::server",
                  "client 'laptop' connected from 127.0.0.1:40000 (connection #1); screens: 1");
  for (const std::string& fp : {turned_away, trusted})
    log += log_line(LogLevel::Warn, "corvane::server",
                    "rejected unknown client with fingerprint " + fp +
                        ". If this is your machine, add it under [[server.trusted_clients]]");
  // The log now has 303 lines. Its last 300 begin with the rejection of the trusted client,
  // leaving the connect line and the other rejection outside; the last 500 take in everything.
  for (int i = 0; i < 299; ++i) log += log_line(LogLevel::Debug, "corvane::server", "heartbeat");
  ASSERT_FALSE(write_whole_file(app.paths.main_log_file, log));
  // The capital letters are deliberate: the log has the same fingerprint in small letters, and it
  // must still count as trusted and stay out of the list of rejected clients.
  app.form_server.trusted_clients = {{"tablet", std::string(64, 'A')}};

  ScreensState written;
  written.machines["desk"] = {true, {}};  // the server's own entry without monitors
  written.machines["laptop"] = {true, {Monitor{"\\\\.\\DISPLAY1", {0, 0, 2560, 1440}, true}}};
  ASSERT_FALSE(write_whole_file(dir.path() / "data" / "screens.json", write_screens_json(written)));
  // Puts an error in place, since only an error makes the refresh read the fingerprint again.
  app.status.own_fingerprint = std::unexpected("not yet");

  refresh_status(app, search);
  EXPECT_EQ(app.status.service, "Running");
  // The connect line fell out of the 300-line window; the rejections are in the last 500.
  EXPECT_TRUE(app.status.connected.empty());
  EXPECT_EQ(app.status.tried_to_connect, std::vector<std::string>{turned_away});
  // 300 lines have 299 line feeds between them: the tail does not keep the last one.
  EXPECT_EQ(std::count(app.status.log_tail.begin(), app.status.log_tail.end(), '\n'), 299);
  // The file lists the server without monitors, so the app's own are filled in; the laptop's entry
  // is taken as written.
  EXPECT_EQ(app.status.screens.machines.at("desk"), (MachineScreens{true, app.own_monitors}));
  EXPECT_EQ(app.status.screens.machines.at("laptop"), written.machines.at("laptop"));
  ASSERT_TRUE(app.status.own_fingerprint.has_value()) << "retried while it was an error";

  // A fingerprint once read stays; the status file's own monitors win over ours.
  app.status.own_fingerprint = std::string("kept");
  written.machines["desk"] = {false, {Monitor{"remote", {1, 2, 3, 4}, false}}};
  ASSERT_FALSE(write_whole_file(dir.path() / "data" / "screens.json", write_screens_json(written)));
  ASSERT_FALSE(write_whole_file(
      app.paths.main_log_file, log_line(LogLevel::Info, "corvane::server",
                                        "client 'laptop' connected from 127.0.0.1:40000 (connection #2); screens: 1")));
  refresh_status(app, search);
  EXPECT_EQ(app.status.own_fingerprint, std::string("kept"));
  EXPECT_EQ(app.status.screens.machines.at("desk"), written.machines.at("desk"));
  // The new log replaced the old one, so the connect line is inside the window again.
  ASSERT_EQ(app.status.connected.size(), 1u);
  EXPECT_EQ(app.status.connected[0].name, "laptop");
  EXPECT_TRUE(app.status.connected[0].connected);

  // A status file that does not parse counts as missing.
  ASSERT_FALSE(write_whole_file(dir.path() / "data" / "screens.json", "{\"machines\": {\"laptop\": {}}}"));
  // The laptop from the previous refresh disappears too: the list is built afresh and does not
  // fall back on the last file that parsed.
  refresh_status(app, search);
  EXPECT_EQ(app.status.screens.machines.size(), 1u);
  EXPECT_TRUE(app.status.screens.machines.contains("desk"));
}

// Where there is no Windows service, `corvane service status` could only fail: it is
// not run, and the state stays empty (no "Service stopped", no error line).
TEST_F(StatusRefresh, WithoutTheWindowsServiceNothingAsksForIt) {
  app.windows_service = false;
  refresh_status(app, search);
  EXPECT_EQ(app.status.service, "");
  // The script creates `calls` on its first run, so a missing file proves that it was not started.
  EXPECT_FALSE(fs::exists(dir.path() / "calls"));
  EXPECT_TRUE(app.last_refresh.has_value());

  app.windows_service = true;
  refresh_status(app, search);
  EXPECT_EQ(app.status.service, "Running");
  // A single line shows that one refresh runs the program just once.
  EXPECT_EQ(read_whole_file(dir.path() / "calls").value_or(""), "service status\n");
}

// A FIFO in place of screens.json or fingerprint.txt never holds the refresh up.
TEST_F(StatusRefresh, AFifoInPlaceOfAFileIsNotRead) {
  app.paths.fingerprint_file = dir.path() / "data" / "fingerprint.txt";
  // A fingerprint already read would be kept and the FIFO never tried, so the test starts from an
  // error.
  app.status.own_fingerprint = std::unexpected(std::string("not read yet"));
  for (const fs::path& p : {dir.path() / "data" / "screens.json", *app.paths.fingerprint_file})
    ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
  // Opening a FIFO for reading normally blocks until a writer appears. The refresh therefore runs
  // on its own thread, where the test can give up waiting for it.
  auto refreshing = std::async(std::launch::async, [&] { refresh_status(app, search); });
  const bool returned = refreshing.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  // Runs only when the refresh is stuck. The future's destructor waits for the thread, so failing
  // right away would hang the test program. Opening and closing the write end frees a blocked
  // reader; O_NONBLOCK makes the open fail instead of wait when there is none. `returned` stays
  // false, so the test still fails.
  for (int i = 0;
       !returned && i < 100 && refreshing.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready; ++i) {
    for (const fs::path& p : {dir.path() / "data" / "screens.json", *app.paths.fingerprint_file}) {
      const int fd = ::open(p.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    }
  }
  ASSERT_TRUE(returned) << "the refresh waited for a writer of a FIFO";
  EXPECT_EQ(app.status.screens.machines.size(), 1u);
  EXPECT_TRUE(app.status.own_fingerprint.has_value()) << "the identity instead of the FIFO";
}

TEST(ServiceStateText, FromTheServiceLine) {
  EXPECT_EQ(service_state_text(std::string("Service: not installed\nConfig:      x")), "not installed");
  // The line may stand anywhere in the output, and blanks and the carriage return around its value
  // are trimmed.
  EXPECT_EQ(service_state_text(std::string("Config: x\nService:   StopPending  \r\n")), "StopPending");
  EXPECT_EQ(service_state_text(std::string("no such line")), "unknown");
  // The label must begin the line, so an indented one is not recognised and gives "unknown", while
  // a failed run passes its error text through unchanged.
  EXPECT_EQ(service_state_text(std::string(" Service: indented")), "unknown");
  EXPECT_EQ(service_state_text(std::unexpected(std::string("Error: x"))), "Error: x");
}

}  // namespace
}  // namespace corvane::settings
