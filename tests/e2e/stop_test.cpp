// How a running corvane ends when asked to: by itself, with exit code 0, in every
// state of either role, and without leaving a key or button held on the client's
// display (the X server keeps what XTest pressed after the program that pressed it
// has gone).
#include <csignal>
#include <fstream>
#include <optional>

#include "corvane/testing/eventually.hpp"
#include "e2e_fixture.hpp"

namespace corvane::e2e {
namespace {

namespace fs = std::filesystem;
using testing::eventually;

using Stop = TwoMachines;

constexpr unsigned ALL_BUTTONS = 0x1f00;  // Button1Mask .. Button5Mask

// What the display holds: its keys (X keycodes) and buttons.
std::string held_on(const XConnection& x) {
  std::string out;
  for (unsigned k : x.keys_down()) out += " key " + std::to_string(k);
  if (const unsigned b = x.buttons_held() & ALL_BUTTONS) out += " buttons " + std::to_string(b >> 8);
  return out.empty() ? "nothing" : out;
}

// Whether a partial file is being written in `folder`.
bool receiving(const fs::path& folder) {
  for (const auto& name : testing::folder_entries(folder))
    if (name.ends_with(".part")) return true;
  return false;
}

// Starts `corvane send` of a 2 GiB file (sparse) from the server to the focused
// client and waits until the client writes its partial file.
CorvaneProcess start_big_send(Rig& rig) {
  const fs::path big = rig.root.path() / "big.bin";
  std::ofstream(big).close();
  fs::resize_file(big, 2ull << 30);
  ProcessOptions o;
  o.argv = {corvane_program(), "send", big.string()};
  o.env = {{"NO_COLOR", "1"}};
  o.stdout_path = rig.root.path() / "send.out";
  o.stderr_path = rig.root.path() / "send.err";
  CorvaneProcess send(Process::start(o), "send", {o.stdout_path, o.stderr_path});
  send.expect_exit(1);  // the transfer is cancelled by the stop
  if (!eventually([&] { return receiving(rig.downloads(rig.client_dir)); }, 30s))
    throw RigError("the file did not start to move\n" + rig.report());
  return send;
}

// Stops `p` with `sig`; it must end by itself with code 0 (the fixture checks the
// end too, and that no sanitizer reported anything).
void expect_clean_stop(Rig& rig, CorvaneProcess& p, int sig) {
  p.signal(sig);
  const auto ended = p.wait(30s);
  ASSERT_TRUE(ended) << "still running 30 s after signal " << sig << "\n" << rig.report();
  EXPECT_TRUE(ended->exited && ended->code == 0) << ended->describe() << "\n" << rig.report();
}

// Brings both machines up with the client connected (starting what does not run yet).
std::optional<CorvaneProcess> connected(Rig& r) {
  if (!r.server.running()) r.start_server();
  const std::size_t from = r.client_lines();
  r.start_client();
  r.expect_client("connected to server 'desk'", Rig::kWait, from);
  return std::nullopt;
}

std::optional<CorvaneProcess> client_connecting(Rig& r) {
  r.start_client();
  r.expect_client("connection error: ");
  return std::nullopt;
}

std::optional<CorvaneProcess> client_focused(Rig& r) {
  connected(r);
  r.cross_to_client(540);
  return std::nullopt;
}

std::optional<CorvaneProcess> file_moving(Rig& r) {
  client_focused(r);
  return start_big_send(r);
}

struct StopCase {
  const char* name;
  bool stop_server;  // else the client
  int sig;
  // Brings the machines into the state; returns a `corvane send` it started, if any.
  std::optional<CorvaneProcess> (*enter)(Rig&);
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class StopByRequest : public Stop, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopByRequest, EndsWithExitCodeZero) {
  const StopCase& c = GetParam();
  Rig& rig = make_rig();
  std::optional<CorvaneProcess> helper = c.enter(rig);
  expect_clean_stop(rig, c.stop_server ? rig.server : rig.client, c.sig);
  if (helper) {
    ASSERT_TRUE(helper->wait(30s)) << "`corvane send` did not end\n" << rig.report();
  }
  // What is left of the other role ends the same way.
  for (CorvaneProcess* p : {&rig.client, &rig.server})
    if (p->running()) expect_clean_stop(rig, *p, SIGTERM);
}

INSTANTIATE_TEST_SUITE_P(
    States, StopByRequest,
    ::testing::Values(StopCase{"ClientConnectingNoServerThere_SIGTERM", false, SIGTERM, client_connecting},
                      StopCase{"ClientConnected_SIGTERM", false, SIGTERM, connected},
                      StopCase{"ClientConnected_SIGINT", false, SIGINT, connected},
                      StopCase{"ClientWithTheKeyboardAndMouse_SIGTERM", false, SIGTERM, client_focused},
                      StopCase{"ClientReceivingAFile_SIGTERM", false, SIGTERM, file_moving},
                      StopCase{"ServerSendingAFile_SIGTERM", true, SIGTERM, file_moving},
                      StopCase{"ServerWithTheKeyboardAndMouseAway_SIGINT", true, SIGINT, client_focused}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

// SIGTERM: the client stops by request; SIGKILL: it is killed, then started again.
class NothingStaysHeld : public Stop, public ::testing::WithParamInterface<int> {};

TEST_P(NothingStaysHeld, OnTheClientsDisplayAfterItStopsOrIsKilled) {
  const int sig = GetParam();
  Rig& rig = make_rig();
  rig.start_connected();
  XConnection on_b(rig.display_b->name());
  rig.cross_to_client(540);
  // Shift, h and the left button held through the server.
  rig.drive_a->key(x_keycode(42), true);
  rig.drive_a->key(x_keycode(evdev::H), true);
  rig.drive_a->button(xbutton::Left, true);
  ASSERT_TRUE(eventually([&] {
    return on_b.key_down(x_keycode(42)) && on_b.key_down(x_keycode(evdev::H)) &&
           (on_b.buttons_held() & ALL_BUTTONS) != 0;
  })) << held_on(on_b)
      << "\n"
      << rig.report();

  if (sig == SIGTERM) {
    expect_clean_stop(rig, rig.client, SIGTERM);
    EXPECT_TRUE(eventually([&] { return held_on(on_b) == "nothing"; }))
        << "held after the client stopped: " << held_on(on_b);
  } else {
    rig.client.kill();
  }
  // The server's own keys go up; focus is home by now.
  rig.drive_a->button(xbutton::Left, false);
  rig.drive_a->key(x_keycode(evdev::H), false);
  rig.drive_a->key(x_keycode(42), false);
  const std::size_t cfrom = rig.client_lines(), sfrom = rig.server_lines();
  rig.start_client();
  rig.expect_client("connected to server 'desk'", Rig::kWait, cfrom);
  rig.expect_server("client 'laptop' connected from ", Rig::kWait, sfrom);
  // Before any new input: nothing the last client held is held now.
  EXPECT_TRUE(eventually([&] { return held_on(on_b) == "nothing"; }))
      << "held after a new client started: " << held_on(on_b);
}

INSTANTIATE_TEST_SUITE_P(Ends, NothingStaysHeld, ::testing::Values(SIGTERM, SIGKILL),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGTERM ? "StoppedWithSIGTERM" : "KilledThenStartedAgain");
                         });

}  // namespace
}  // namespace corvane::e2e
