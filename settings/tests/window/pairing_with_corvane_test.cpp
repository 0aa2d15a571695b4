// Pairing two computers with the settings window, as a user does it following the
// README, between real corvane processes on two Xvfb displays, each started as plain
// `corvane run` (logging to its console): the client that the server does not trust
// yet is turned away; the server's Overview shows that corvane runs; on its Pairing
// page the turned-away fingerprint is trusted under its name and saved; the server is
// started again; on the client's Pairing page the server's fingerprint is fetched,
// adopted and saved; and the client connects.
#include <gtest/gtest.h>

#include <csignal>
#include <regex>

#include "corvane/core/config.hpp"
#include "corvane/testing/temp_dir.hpp"
#include "corvane/testing/xvfb.hpp"
#include "harness/corvane_process.hpp"
#include "harness/gtest_end_problems.hpp"
#include "harness/log_watch.hpp"
#include "harness/net.hpp"
#include "harness/rig.hpp"
#include "settings_window.hpp"

namespace corvane::settings::testing {
namespace {
namespace fs = std::filesystem;
using corvane::testing::TempDir;
using corvane::testing::Xvfb;

// One computer: its display and its user's home, where both corvane and the settings
// program find the configuration (~/.config/corvane) and the identity, log, run mark
// and status file (~/.local/share/corvane).
struct Computer {
  Computer(const fs::path& home_dir, const std::string& config_text) : home(home_dir) {
    fs::create_directories(config_file().parent_path());
    fs::create_directories(data());
    e2e::write_file(config_file(), config_text);
  }
  fs::path config_file() const { return home / ".config" / "corvane" / "corvane.toml"; }
  fs::path data() const { return home / ".local" / "share" / "corvane"; }
  fs::path log() const { return data() / "corvane.log"; }

  e2e::ProcessOptions corvane(std::vector<std::string> args) const {
    e2e::ProcessOptions o;
    o.argv = {CORVANE_EXE};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.env = {{"DISPLAY", display.name()},
             {"HOME", home.string()},
             {"XDG_CONFIG_HOME", (home / ".config").string()},
             {"XDG_DATA_HOME", (home / ".local" / "share").string()},
             {"SPDLOG_LEVEL", std::nullopt},
             {"CORVANE_LOG", std::nullopt}};
    o.stdout_path = home / "corvane.out";
    o.stderr_path = home / "corvane.err";
    return o;
  }
  // `corvane run` as the README tells it: its log goes to the console (and by itself to
  // the data folder, where the settings program reads it).
  e2e::CorvaneProcess run() const {
    const auto o = corvane({"run"});
    return e2e::CorvaneProcess(e2e::Process::start(o), "corvane of " + home.filename().string(),
                               {o.stdout_path, o.stderr_path});
  }
  std::string fingerprint() const {
    const e2e::RunResult r = e2e::run_corvane_command(corvane({"fingerprint"}), 60s, home);
    std::string fp = r.out.substr(0, r.out.find_first_of("\r\n"));
    EXPECT_EQ(fp.size(), 64u) << r.out << r.err;
    return fp;
  }

  Xvfb display{1920, 1080};
  fs::path home;
};

// Stops a computer's corvane as a user does (Ctrl+C): it ends cleanly with exit code 0.
void stop(e2e::CorvaneProcess& corvane, const Computer& computer) {
  corvane.signal(SIGINT);
  const auto status = corvane.wait(20s);
  ASSERT_TRUE(status) << computer.home << ": corvane did not stop";
  EXPECT_TRUE(status->exited && status->code == 0)
      << computer.home << ": corvane ended with " << status->describe() << "\n"
      << e2e::read_file(computer.home / "corvane.out") << e2e::read_file(computer.home / "corvane.err");
}

TEST(PairingWithCorvane, TrustOnTheServerFetchAndAdoptOnTheClientThenTheyConnect) {
  TempDir dir("corvane-pairing");
  const std::string address = "127.0.0.1:" + std::to_string(e2e::free_tcp_port());
  Computer desk(dir.path() / "desk", "name = \"desk\"\n[server]\nlisten = \"" + address + "\"\n");
  Computer laptop(dir.path() / "laptop", "name = \"laptop\"\n[client]\nserver = \"" + address + "\"\n");
  const std::string path = fake_corvane_path(dir.path() / "bin", "not installed");
  const std::string desk_fp = desk.fingerprint(), laptop_fp = laptop.fingerprint();
  const e2e::LogFile desk_log(desk.log()), laptop_log(laptop.log());

  // The laptop is not trusted yet: the server turns it away (and the unpaired client
  // stops after printing both fingerprints).
  e2e::CorvaneProcess server = desk.run();
  ASSERT_TRUE(desk_log.wait_for("server 'desk' listening on " + address, 20s, 0, server.alive()))
      << desk_log.contents();
  {
    e2e::CorvaneProcess unpaired = laptop.run();
    unpaired.expect_exit(0);
    ASSERT_TRUE(desk_log.wait_for("rejected unknown client with fingerprint " + laptop_fp, 20s, 0, server.alive()))
        << desk_log.contents();
    const auto status = unpaired.wait(20s);
    ASSERT_TRUE(status) << "the unpaired client did not stop";
    EXPECT_TRUE(status->exited && status->code == 0) << status->describe();
  }
  // Its console has the same lines as the file.
  EXPECT_NE(e2e::read_file(desk.home / "corvane.out").find("rejected unknown client with fingerprint " + laptop_fp),
            std::string::npos);

  // The server's Overview says that corvane runs; its Pairing page lists the
  // fingerprint; "Trust" under the name laptop.
  {
    SettingsWindow w(desk.display, desk.home, path);
    ASSERT_TRUE(w.wait_text("Corvane is running (corvane run, process " + std::to_string(server.pid()) + ")"))
        << w.output();
    w.park_pointer();
    w.shot().save(screenshot_dir() / "pairing-server-overview.png");
    w.click("Pairing");
    ASSERT_TRUE(w.wait_text(laptop_fp)) << w.output();
    w.park_pointer();
    w.shot().save(screenshot_dir() / "pairing-server-turned-away.png");
    w.replace_text("##its name", "laptop");
    w.click("Trust");
    // The row shows at once; it is saved with the grid cell and the link they make.
    w.wait_widget("##client name");
    w.click("Save");
    const auto saved =
        wait_config(desk.config_file(), [](const Config& c) { return c.server && !c.server->trusted_clients.empty(); });
    ASSERT_TRUE(saved) << w.output();
    EXPECT_EQ(saved->server->trusted_clients, (std::vector<TrustedPeer>{{"laptop", laptop_fp}}));
    EXPECT_EQ(saved->server->screens, (std::vector<ScreenPos>{{"desk", 0, 0}, {"laptop", 1, 0}}));
    EXPECT_EQ(saved->server->links, (std::vector<Link>{{"desk", Edge::Right, "laptop"}}));
    EXPECT_EQ(saved->server->listen, address);
  }
  // Without a service on Linux, the user starts the server again.
  stop(server, desk);
  const std::size_t restarted_from = desk_log.lines().size();
  server = desk.run();
  ASSERT_TRUE(desk_log.wait_for("server 'desk' listening on " + address, 20s, restarted_from, server.alive()))
      << desk_log.contents();

  // The client's Pairing page fetches the server's fingerprint; it is adopted and saved.
  {
    SettingsWindow w(laptop.display, laptop.home, path);
    w.click("Pairing");
    w.click("Get it from the server");
    ASSERT_TRUE(w.wait_text(desk_fp)) << w.output();
    w.park_pointer();
    const WidgetInfo fetch = w.wait_widget("Get it from the server");
    w.wait_shot([&](const Screenshot& s) {
       return s.at(static_cast<int>(fetch.x0) + 4, static_cast<int>(fetch.cy())) == rgb(0x6366F1);  // at rest
     }).save(screenshot_dir() / "pairing-client-fetched.png");
    w.click("It matches, use it");
    w.click("Save");
    const auto saved = wait_config(
        laptop.config_file(), [](const Config& c) { return c.client && c.client->server_fingerprint.has_value(); });
    ASSERT_TRUE(saved) << w.output();
    EXPECT_EQ(saved->client->server_fingerprint, desk_fp);
    EXPECT_EQ(saved->client->server, address);
  }

  // The client connects with the pin, and the server takes it.
  const std::size_t from = desk_log.lines().size();
  e2e::CorvaneProcess client = laptop.run();
  EXPECT_TRUE(laptop_log.wait_for("connected to server 'desk'", 20s, 0, client.alive())) << laptop_log.contents();
  EXPECT_TRUE(desk_log.wait_for("client 'laptop' connected from", 20s, from, server.alive())) << desk_log.contents();
  // Both stop cleanly: the server first, then the client once it has noticed.
  const std::size_t client_from = laptop_log.lines().size();
  stop(server, desk);
  EXPECT_TRUE(laptop_log.wait_for_message(std::regex("(connection error|disconnected; reconnecting).*"), 20s,
                                          client_from, client.alive()))
      << laptop_log.contents();
  stop(client, laptop);
}

}  // namespace
}  // namespace corvane::settings::testing
