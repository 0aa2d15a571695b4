// Peers that die, stall, are not trusted or are not paired yet.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include "e2e_fixture.hpp"

namespace corvane::e2e {
namespace {

using Failures = TwoMachines;

// Each wait starts at the index of the line found before it, so the disconnect, the focus change
// and the notice must appear in that order.
TEST_F(Failures, KilledClientGivesTheKeyboardAndMouseBack) {
  Rig& rig = make_rig();
  rig.start_connected();
  // The pointer must be on the client before the kill, or there would be no focus to give back.
  ASSERT_EQ(rig.cross_to_client(540), (Point{0, 540})) << rig.report();

  std::size_t s = rig.server_lines();
  rig.client.kill();
  auto gone = rig.expect_server("client 'laptop' disconnected: ", Rig::kWait, s);
  auto focus = rig.expect_server("focus: laptop -> desk at (960,540)", Rig::kWait, gone.index);
  rig.expect_server("'laptop' is gone; giving the keyboard and mouse back to this computer", Rig::kWait, focus.index);
  // The pointer returns to the middle of the 1920x1080 desk, not to the edge where it left: 1920 /
  // 2 = 960 and 1080 / 2 = 540.
  rig.expect_server_pointer({960, 540});
  // Local input is local again.
  rig.drive_a->move_by(-60, 0);
  // 960 - 60 = 900: the movement acts on the desk's own pointer again.
  EXPECT_EQ(rig.drive_a->pointer(), (Point{900, 540}));
}

// A stopped process keeps its sockets open, so the server sees no close or reset, and only the
// silence can tell it that the client is gone.
TEST_F(Failures, StoppedClientIsPresumedDeadAfterTheSilenceLimit) {
  Rig& rig = make_rig();
  rig.start_connected();
  // The silence limit counts only after a first Heartbeat. The client queues one as
  // its session starts; a screen report it sends later follows it on the wire, so
  // once the server has logged that report, it has seen the Heartbeat.
  std::size_t s = rig.server_lines();
  // Defines a monitor over the left 960 pixels of the client's display, which changes its layout
  // and so triggers the screen report.
  ASSERT_EQ(rig.display_b->run({"xrandr", "--setmonitor", "HALF", "960/254x1080/285+0+0", "screen"}), 0);
  rig.expect_server("client 'laptop' screens changed: 960x1080 at (0,0)", Rig::kWait, s);

  s = rig.server_lines();
  std::size_t c = rig.client_lines();
  auto stopped = std::chrono::steady_clock::now();
  rig.client.signal(SIGSTOP);
  rig.expect_server("client 'laptop' disconnected: no data for 10s, connection presumed dead", 16s, s);
  auto waited = std::chrono::steady_clock::now() - stopped;
  // The limit runs from the last data received, which may have come shortly before the stop. The
  // wait measured here can therefore be a little under 10 s.
  EXPECT_GE(waited, 9s);

  // Woken up, the client finds the connection gone and comes back.
  rig.client.signal(SIGCONT);
  // The search starts at the count taken before the stop, so the line of the first connection
  // cannot match.
  rig.expect_client("connected to server 'desk'", Rig::kWait, c);
  rig.expect_server_re(R"(client 'laptop' connected from 127\.0\.0\.1:\d+ \(connection #2\); screens: .*)", Rig::kWait,
                       s);
}

TEST_F(Failures, ClientRetriesWithGrowingDelaysAndReturnsWhenTheServerDoes) {
  Rig& rig = make_rig();
  rig.start_connected();

  std::size_t c = rig.client_lines();
  // How the client sees the kill depends on timing: as a clean end of the session or as a
  // connection error. Both are accepted below.
  rig.server.kill();
  // Failed attempts double the wait; a clean end of the old session resets it to 1s first.
  rig.expect_client_re(R"(connection error: .+; retrying in 4s)", 20s, c);
  const std::regex retry(R"(connection error: .+; retrying in (\d+)s)");
  std::vector<int> delays;
  bool clean_end_first = false;
  auto lines = rig.client_log.lines();
  for (std::size_t i = c; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    auto l = parse_log_line(line);
    // Lines that are not in the log format are skipped.
    if (!l) continue;
    std::smatch m;
    if (std::regex_match(l->message, m, retry)) {
      EXPECT_EQ(l->level, "WARN") << line;
      delays.push_back(std::stoi(m[1]));
    } else if (l->message == "disconnected; reconnecting" && delays.empty()) {
      // Counts only when it comes before the first retry line, since that is when it takes the 1 s
      // step.
      clean_end_first = true;
    }
  }
  // After a clean end the 1 s wait is announced by the "reconnecting" line, so the retry lines
  // show just 2 and 4. Otherwise the first error announces it and they show 1, 2 and 4.
  std::vector<int> expected = clean_end_first ? std::vector<int>{2, 4} : std::vector<int>{1, 2, 4};
  EXPECT_EQ(delays, expected) << rig.report();

  // Counted before the server returns, so that only a new connection satisfies the wait.
  std::size_t after = rig.client_lines();
  rig.start_server();
  rig.expect_client("connected to server 'desk'", Rig::kWait, after);
  rig.expect_server("client 'laptop' connected from ");
}

TEST_F(Failures, AServerThatNeverAnswersTheHandshakeIsRetried) {
  Rig& rig = make_rig();
  // A listener on the server's port whose connections are never served: the kernel
  // completes TCP and nobody answers the TLS handshake.
  const int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(silent, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(static_cast<std::uint16_t>(rig.port));
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  // The backlog holds the finished TCP connections although accept is never called, with room for
  // the few attempts made here.
  ASSERT_EQ(::listen(silent, 16), 0);

  rig.start_client();
  const std::string timed_out = "connection error: io: tls handshake timed out: tls handshake timed out; retrying in ";
  rig.expect_client(timed_out + "1s", 20s);
  // The second delay is doubled, so a handshake timeout counts as a failed attempt like any other.
  rig.expect_client(timed_out + "2s", 20s);
  ::close(silent);
}

TEST_F(Failures, UntrustedClientIsRejectedWithItsFingerprint) {
  // Only the server's side of the pairing is left out; the client still knows the server's
  // fingerprint.
  Rig& rig = make_rig({.trust_client = false});
  rig.start_server();
  rig.start_client();
  auto hit = rig.expect_server("rejected unknown client with fingerprint ");
  auto line = parse_log_line(hit.line);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->level, "WARN");
  EXPECT_EQ(line->message, "rejected unknown client with fingerprint " + rig.client_fp +
                               ". If this is your machine, add it under [[server.trusted_clients]]");
  // The client is not told why it was turned away. It sees only that no Welcome came, and it keeps
  // retrying.
  rig.expect_client(
      "connection error: no Welcome from server (is this client in the server's trusted_clients?); retrying in 1s");
  // Looked up only after the client has logged its failure, so the first attempt is already over
  // on both sides.
  EXPECT_FALSE(rig.client_log.find("connected to server")) << rig.report();
  EXPECT_FALSE(rig.server_log.find("client 'laptop' connected")) << rig.report();
}

TEST_F(Failures, UnpairedClientPrintsBothFingerprintsAndEnds) {
  // Neither side knows the other's fingerprint here, which makes the client print both and end
  // instead of retrying.
  Rig& rig = make_rig({.trust_client = false, .pair_client = false});
  rig.start_server();

  ProcessOptions o;
  auto log = rig.root.path() / "unpaired.log";
  o.argv = {corvane_program(), "--data-dir", rig.client_dir.string(), "--log-file", log.string(), "run"};
  o.env = {{"DISPLAY", rig.display_b->name()}, {"NO_COLOR", "1"}};
  // Run as a command and not through start_client, because the process is expected to end by
  // itself and its output is compared.
  auto r = run_corvane_command(o, Rig::kWait, rig.root.path());
  // An empty status means that the time ran out before the process ended.
  ASSERT_TRUE(r.status) << "still running after 15 s\n" << rig.report();
  EXPECT_TRUE(r.status->exited && r.status->code == 0) << r.status->describe() << "\n" << r.err;
  EXPECT_EQ(r.out, "Server fingerprint:  " + rig.server_fp +
                       "\n"
                       "This client:         " +
                       rig.client_fp +
                       "\n"
                       "If the server fingerprint matches `corvane fingerprint` on the server,\n"
                       "set client.server_fingerprint = \"" +
                       rig.server_fp +
                       "\" in this config and add this\n"
                       "client's fingerprint to the server's [[server.trusted_clients]].\n");
  // Opened after the process has ended, so the log is complete and can be searched without
  // waiting.
  LogFile client_log(log);
  EXPECT_TRUE(
      client_log.find("not paired yet. Server fingerprint: " + rig.server_fp + ". This client: " + rig.client_fp))
      << client_log.contents();
  rig.expect_server("rejected unknown client with fingerprint " + rig.client_fp);
}

}  // namespace
}  // namespace corvane::e2e
