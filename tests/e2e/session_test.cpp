// Start-up, pairing, the connection and the status file, with real processes.
#include <nlohmann/json.hpp>

#include "corvane/testing/eventually.hpp"
#include "e2e_fixture.hpp"

namespace corvane::e2e {
namespace {

using Startup = TwoMachines;

// Runs the command twice on one data directory. The first run has to create the identity and
// fingerprint.txt, the second has to print the same fingerprint again.
TEST_F(Startup, FingerprintCommandPrintsAndWritesTheFingerprint) {
  TempDir dir;
  ProcessOptions o;
  o.argv = {corvane_program(), "--data-dir", (dir.path() / "d").string(), "fingerprint"};
  // The XDG variables point into the temporary folder, so a user's own configuration and data play
  // no part in the result.
  o.env = {{"NO_COLOR", "1"},
           {"XDG_CONFIG_HOME", (dir.path() / "cfg").string()},
           {"XDG_DATA_HOME", (dir.path() / "data").string()}};
  auto first = run_corvane_command(o, Rig::kWait, dir.path());
  ASSERT_TRUE(first.status) << "timed out";
  ASSERT_TRUE(first.status->exited && first.status->code == 0) << first.status->describe() << "\n" << first.err;
  ASSERT_TRUE(std::regex_match(first.out, std::regex("[0-9a-f]{64}\n"))) << first.out;  // no log lines
  std::string fp = first.out.substr(0, 64);
  // The file ends its line with CR LF while the command's output ends with LF alone, so the 64
  // digits are compared without the line end.
  EXPECT_EQ(read_file(dir.path() / "d" / "fingerprint.txt"), fp + "\r\n");
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "d" / "identity"));

  auto again = run_corvane_command(o, Rig::kWait, dir.path());  // the identity is kept
  EXPECT_EQ(again.out, first.out);
}

TEST_F(Startup, BothSidesLogStartAndConnection) {
  Rig& rig = make_rig();
  rig.start_connected();

  auto lines = rig.server_log.lines();
  // Fatal, because lines[0] and lines[1] are read below.
  ASSERT_GE(lines.size(), 2u) << rig.report();
  for (const auto& line : lines) {
    EXPECT_TRUE(parse_log_line(line)) << "not in the log layout: " << line;
  }
  auto first = parse_log_line(lines[0]);
  ASSERT_TRUE(first) << rig.report();
  EXPECT_EQ(first->level, "INFO");
  EXPECT_EQ(first->target, "corvane");
  EXPECT_EQ(first->message, "Corvane 1.0.2602 starting (pid " + std::to_string(rig.server.pid()) +
                                ", linux x86_64); args: [\"--data-dir\", \"" + rig.server_dir.string() +
                                "\", \"run\"]");
  auto session = parse_log_line(lines[1]);
  ASSERT_TRUE(session);
  EXPECT_EQ(session->target, "corvane");  // the session description
  EXPECT_FALSE(session->message.empty());

  const std::string addr = "127.0.0.1:" + std::to_string(rig.port);
  // Compares whole parsed fields, so a longer message that merely contains the text does not
  // count. The zero limit leaves no time for late lines: they must be in the log once
  // start_connected returns.
  auto exact = [&](const LogFile& log, const std::string& target, const std::string& message) {
    auto hit = log.wait_until(
        [&](const std::string& line) {
          auto l = parse_log_line(line);
          return l && l->level == "INFO" && l->target == target && l->message == message;
        },
        std::chrono::milliseconds(0));
    EXPECT_TRUE(hit) << "missing INFO " << target << ": " << message << "\n" << rig.report();
  };
  exact(rig.server_log, "corvane::server", "this computer's screens: 1920x1080 at (0,0) primary");
  exact(rig.server_log, "corvane::server", "server 'desk' listening on " + addr);
  exact(rig.server_log, "corvane::server", "server fingerprint: " + rig.server_fp);
  // A pattern, since the client's source port differs from run to run.
  rig.expect_server_re(
      R"(client 'laptop' connected from 127\.0\.0\.1:\d+ \(connection #1\); screens: 1920x1080 at \(0,0\) primary)");
  exact(rig.client_log, "corvane::client", "this computer's screens: 1920x1080 at (0,0) primary");
  exact(rig.client_log, "corvane::client", "connected to server 'desk'");
}

TEST_F(Startup, StatusFileListsBothMachines) {
  // A client screen unlike the server's 1920x1080 makes swapped or copied entries show up.
  Rig& rig = make_rig({.client_width = 1280, .client_height = 1024});
  rig.start_connected();
  auto path = rig.server_dir / "screens.json";

  // Waits until the file shows laptop with the given connection state.
  auto wait_for_laptop = [&](bool connected) {
    nlohmann::json doc;
    const bool shown = testing::eventually(
        [&] {
          // With exceptions off, a file that is missing, empty or half written parses to a
          // discarded value, and the next poll tries again.
          doc = nlohmann::json::parse(read_file(path), nullptr, false);
          // The default is the opposite of the wanted state, so an entry without "connected" keeps
          // the wait going instead of passing.
          return !doc.is_discarded() && doc.contains("machines") && doc["machines"].contains("laptop") &&
                 doc["machines"]["laptop"].value("connected", !connected) == connected;
        },
        Rig::kWait);
    if (shown) return doc;
    // Throws because gtest's fatal assertions need a function returning void, and this lambda
    // returns the document.
    throw RigError("screens.json never showed laptop connected=" + std::to_string(connected) + ":\n" + read_file(path) +
                   "\n" + rig.report());
  };
  auto monitor = [](int w, int h) {
    return nlohmann::json{{"bounds", {{"x", 0}, {"y", 0}, {"w", w}, {"h", h}}}, {"primary", true}};
  };
  // Takes the array by value: erasing the names leaves the caller's document as it was.
  auto shape = [](nlohmann::json monitors) {  // the device name depends on the X server
    for (auto& m : monitors) {
      EXPECT_TRUE(m.contains("name") && m["name"].is_string()) << m;
      m.erase("name");
    }
    return monitors;
  };

  auto doc = wait_for_laptop(true);
  EXPECT_EQ(doc["machines"].size(), 2u) << doc;
  EXPECT_EQ(doc["machines"]["desk"]["connected"], true);
  EXPECT_EQ(shape(doc["machines"]["desk"]["monitors"]), nlohmann::json::array({monitor(1920, 1080)}));
  EXPECT_EQ(shape(doc["machines"]["laptop"]["monitors"]), nlohmann::json::array({monitor(1280, 1024)}));

  // A client that goes away stays listed, not connected, with its last screens.
  rig.client.kill();
  // The server needs time to notice the lost connection, hence another wait. It also replaces doc,
  // so the screens checked next come from the file written after the kill.
  doc = wait_for_laptop(false);
  EXPECT_EQ(shape(doc["machines"]["laptop"]["monitors"]), nlohmann::json::array({monitor(1280, 1024)}));
}

}  // namespace
}  // namespace corvane::e2e
