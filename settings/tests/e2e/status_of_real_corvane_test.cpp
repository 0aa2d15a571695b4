// The status refresh over what real corvane processes leave behind: their log lines,
// the server's screens.json and identity, on two private X displays.
#include <gtest/gtest.h>

#include <csignal>

#include "corvane/testing/temp_dir.hpp"

#include "corvane/testing/eventually.hpp"
#include "harness/gtest_end_problems.hpp"
#include "harness/log_watch.hpp"
#include "harness/net.hpp"
#include "harness/rig.hpp"
#include "paths/paths.hpp"
#include "state/settings_app.hpp"
#include "state/status_refresh.hpp"

namespace corvane::settings {
namespace {

using e2e::Rig;
using e2e::RigOptions;

class RealCorvane : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = e2e::program_missing()) FAIL() << *why;
  }
  void TearDown() override {
    // Every process of the rig is stopped and its end checked before its files are kept.
    if (rig_) {
      for (const auto& problem : rig_->finish()) ADD_FAILURE() << problem;
    }
    if (rig_ && HasFailure()) {
      rig_->keep_files();
      std::cerr << rig_->report() << "\nkept in " << rig_->root.path() << "\n";
    }
  }
  Rig& make_rig(RigOptions options = {}) {
    rig_ = std::make_unique<Rig>(options);
    return *rig_;
  }

  // The settings program's view of one machine whose output is `log`.
  static SettingsApp view_of(const std::filesystem::path& data_dir, const std::filesystem::path& log,
                             const std::string& name) {
    SettingsApp app;
    app.paths.config_file = data_dir / "corvane.toml";
    app.paths.identity_dir = data_dir / "identity";
    app.paths.main_log_file = log;
    app.form_name = name;
    app.status.own_fingerprint = std::unexpected(std::string("not read yet"));
    return app;
  }

  // No corvane to ask: the service state is not what these tests look at.
  static constexpr auto NO_PROGRAM = [] { return MainProgramSearch{std::nullopt, std::nullopt}; };

 private:
  std::unique_ptr<Rig> rig_;
};

TEST_F(RealCorvane, ConnectedComputersAndTheirScreens) {
  Rig& rig = make_rig();
  rig.start_connected();
  // The server rewrites screens.json once it knows the client's monitors.
  ASSERT_TRUE(corvane::testing::eventually(
      [&] { return e2e::read_file(rig.server_dir / "screens.json").find("\"laptop\"") != std::string::npos; },
      Rig::kWait));

  SettingsApp server = view_of(rig.server_dir, rig.server_log.path(), Rig::kServerName);
  refresh_status(server, NO_PROGRAM());
  ASSERT_EQ(server.status.connected.size(), 1u) << server.status.log_tail;
  EXPECT_EQ(server.status.connected[0].name, "laptop");
  EXPECT_TRUE(server.status.connected[0].connected);
  EXPECT_EQ(server.status.own_fingerprint, rig.server_fp) << "read from the server's identity";
  ASSERT_TRUE(server.status.screens.machines.contains("laptop")) << server.status.log_tail;
  EXPECT_TRUE(server.status.screens.machines.at("laptop").connected);
  ASSERT_EQ(server.status.screens.machines.at("laptop").monitors.size(), 1u);
  EXPECT_EQ(server.status.screens.machines.at("laptop").monitors[0].bounds, (Rect{0, 0, 1920, 1080}));

  SettingsApp client = view_of(rig.client_dir, rig.client_log.path(), Rig::kClientName);
  refresh_status(client, NO_PROGRAM());
  ASSERT_EQ(client.status.connected.size(), 1u) << client.status.log_tail;
  EXPECT_EQ(client.status.connected[0].name, "desk");
  EXPECT_TRUE(client.status.connected[0].connected);
  EXPECT_EQ(client.status.own_fingerprint, rig.client_fp);

  // The client goes away: the server's line turns its flag off. The server goes away:
  // the client's retry line turns the server's flag off.
  const std::size_t from = rig.server_lines();
  rig.client.kill();
  rig.expect_server("client 'laptop' disconnected", Rig::kWait, from);
  refresh_status(server, NO_PROGRAM());
  ASSERT_EQ(server.status.connected.size(), 1u);
  EXPECT_FALSE(server.status.connected[0].connected);

  rig.start_client();
  rig.expect_client("connected to server 'desk'", Rig::kWait, rig.client_lines());
  const std::size_t client_from = rig.client_lines();
  rig.server.kill();
  rig.expect_client_re("(connection error|disconnected; reconnecting).*", Rig::kWait, client_from);
  refresh_status(client, NO_PROGRAM());
  ASSERT_EQ(client.status.connected.size(), 1u);
  EXPECT_FALSE(client.status.connected[0].connected);
}

TEST_F(RealCorvane, ComputerTurnedAwayUntilItIsTrusted) {
  RigOptions options;
  options.trust_client = false;
  Rig& rig = make_rig(options);
  rig.start_server();
  rig.start_client();
  rig.expect_server("rejected unknown client with fingerprint ");

  SettingsApp server = view_of(rig.server_dir, rig.server_log.path(), Rig::kServerName);
  refresh_status(server, NO_PROGRAM());
  EXPECT_EQ(server.status.tried_to_connect, std::vector<std::string>{rig.client_fp}) << server.status.log_tail;
  EXPECT_TRUE(server.status.connected.empty());

  std::string upper = rig.client_fp;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  server.form_server.trusted_clients = {{"laptop", upper}};
  refresh_status(server, NO_PROGRAM());
  EXPECT_TRUE(server.status.tried_to_connect.empty());
}

// A user who follows the README starts plain `corvane run` (no --log-file, no
// --data-dir): its lines go to the console and to the per-user data folder too, and it
// holds its run mark there while it runs. So the settings program, which reads those
// folders, sees the computer the server turned away and that corvane runs; once it has
// stopped, that it does not.
TEST_F(RealCorvane, PlainCorvaneRunIsSeenInTheUsersFolders) {
  e2e::enter_private_network();
  corvane::testing::TempDir dir("corvane-plain-run");
  const std::filesystem::path home = dir.path() / "home";
  const std::filesystem::path config_dir = home / ".config" / "corvane",
                              data_dir = home / ".local" / "share" / "corvane";
  const std::string address = "127.0.0.1:" + std::to_string(e2e::free_tcp_port());
  std::filesystem::create_directories(config_dir);
  e2e::write_file(config_dir / "corvane.toml", "name = \"desk\"\n[server]\nlisten = \"" + address + "\"\n");
  e2e::Xvfb display(1920, 1080);
  e2e::ProcessOptions o;
  o.argv = {e2e::corvane_program(), "run"};
  o.env = {{"DISPLAY", display.name()},     {"HOME", home.string()}, {"XDG_CONFIG_HOME", std::nullopt},
           {"XDG_DATA_HOME", std::nullopt}, {"NO_COLOR", "1"},       {"SPDLOG_LEVEL", std::nullopt},
           {"CORVANE_LOG", std::nullopt}};
  o.stdout_path = dir.path() / "desk.out";
  o.stderr_path = dir.path() / "desk.err";
  e2e::CorvaneProcess server(e2e::Process::start(o), "server", {o.stdout_path, o.stderr_path});
  const e2e::LogFile console(o.stdout_path), file(data_dir / "corvane.log");
  ASSERT_TRUE(file.wait_for("server 'desk' listening on " + address, Rig::kWait, 0, server.alive()))
      << console.contents() << e2e::read_file(o.stderr_path);

  // A client the server does not trust (its own folder; it stops once turned away).
  const std::filesystem::path laptop = dir.path() / "laptop";
  std::filesystem::create_directories(laptop);
  e2e::write_file(laptop / "corvane.toml", "name = \"laptop\"\n[client]\nserver = \"" + address + "\"\n");
  e2e::ProcessOptions c = o;
  c.argv = {
      e2e::corvane_program(), "--data-dir", laptop.string(), "--log-file", (laptop / "corvane.log").string(), "run"};
  c.stdout_path = dir.path() / "laptop.out";
  c.stderr_path = dir.path() / "laptop.err";
  e2e::CorvaneProcess client(e2e::Process::start(c), "unpaired client", {c.stdout_path, c.stderr_path});
  client.expect_exit(0);
  const auto client_end = client.wait(Rig::kWait);
  ASSERT_TRUE(client_end) << "the unpaired client did not stop";
  EXPECT_TRUE(client_end->exited && client_end->code == 0) << client_end->describe();
  const std::string laptop_fp = e2e::read_file(laptop / "fingerprint.txt").substr(0, 64);
  ASSERT_TRUE(file.wait_for("rejected unknown client with fingerprint " + laptop_fp, Rig::kWait, 0, server.alive()))
      << file.contents();
  EXPECT_NE(console.contents().find("rejected unknown client with fingerprint " + laptop_fp), std::string::npos)
      << "the console has the lines too";

  SettingsApp app = view_of(data_dir, data_dir / "corvane.log", "desk");
  app.windows_service = false;
  refresh_status(app, NO_PROGRAM());
  EXPECT_EQ(app.status.tried_to_connect, std::vector<std::string>{laptop_fp}) << app.status.log_tail;
  ASSERT_TRUE(app.status.corvane_run);
  EXPECT_TRUE(app.status.corvane_run->running);
  EXPECT_EQ(app.status.corvane_run->process_id, static_cast<std::uint32_t>(server.pid()));

  // Stopped as a user stops it (Ctrl+C): it ends cleanly, and it no longer counts as running.
  server.signal(SIGINT);
  const auto server_end = server.wait(Rig::kWait);
  ASSERT_TRUE(server_end) << "the server did not stop";
  EXPECT_TRUE(server_end->exited && server_end->code == 0) << server_end->describe() << e2e::read_file(o.stderr_path);
  refresh_status(app, NO_PROGRAM());
  ASSERT_TRUE(app.status.corvane_run);
  EXPECT_FALSE(app.status.corvane_run->running);
  EXPECT_NE(app.status.log_tail.find("stopping (SIGINT)"), std::string::npos) << app.status.log_tail;
}

// A peer chooses the names of the files it sends, and the receiver logs them: named
// like the main program's own lines, they must not change what the settings program
// shows. The names arrive in the log with their quotes escaped, and only whole lines of
// the program's own form count.
TEST_F(RealCorvane, ReceivedFileNamesCannotForgeTheStatus) {
  Rig& rig = make_rig();
  rig.start_connected();
  for (const std::string name : {"client 'tablet' connected", "connected to server 'tablet'", "connection error",
                                 "disconnected; reconnecting"}) {
    SCOPED_TRACE(name);
    const std::filesystem::path file = rig.root.path() / "outbox" / name;
    std::filesystem::create_directories(file.parent_path());
    e2e::write_file(file, "forged\n");
    const auto sent = rig.send_file(file, "laptop");
    ASSERT_TRUE(sent.status && sent.status->exited && sent.status->code == 0) << sent.out << sent.err << rig.report();
    std::string logged = (rig.downloads(rig.client_dir) / name).string();
    for (std::size_t at = 0; (at = logged.find('\'', at)) != std::string::npos; at += 2) logged.insert(at, "\\");
    rig.expect_client("received " + logged);
  }
  SettingsApp client = view_of(rig.client_dir, rig.client_log.path(), Rig::kClientName);
  refresh_status(client, NO_PROGRAM());
  ASSERT_EQ(client.status.connected.size(), 1u) << client.status.log_tail;
  EXPECT_EQ(client.status.connected[0].name, "desk");
  EXPECT_TRUE(client.status.connected[0].connected) << client.status.log_tail;
}

}  // namespace
}  // namespace corvane::settings
