// The harness itself, on real Xvfb displays and real child processes: these run
// whether or not the corvane roles exist.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <X11/Xlib.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include <fstream>
#include <functional>
#include <latch>
#include <thread>

#include "harness/corvane_process.hpp"
#include "harness/log_watch.hpp"
#include "harness/net.hpp"
#include "harness/support.hpp"

namespace corvane::e2e {
namespace {

using namespace std::chrono_literals;

// A plain socket connected to the X server of display `number` (no X
// handshake, so nothing of Xlib outlives the server).
int connect_to_display(int number) {
  // As Xlib does: the abstract socket first (a stopping server of an earlier test that
  // had the same number may unlink the socket file of the new one), then the file.
  const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
  for (const bool abstract : {true, false}) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::size_t skip = abstract ? 1 : 0;  // an abstract name starts with a zero byte
    path.copy(addr.sun_path + skip, sizeof addr.sun_path - 1 - skip);
    const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + skip + path.size());
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), len) == 0) return fd;
    ::close(fd);
  }
  return -1;
}

// Whether the server at the other end of `fd` closed it (end of file or a
// reset), waiting at most `limit`.
bool closed_by_server(int fd, std::chrono::milliseconds limit) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return false;
  char c;
  const ssize_t n = ::recv(fd, &c, 1, MSG_DONTWAIT);
  return n == 0 || (n < 0 && errno == ECONNRESET);
}

TEST(Harness, XvfbStartsOnAFreeDisplayAndStops) {
  TempDir dir;
  int held = -1;
  {
    Xvfb a(1920, 1080, dir.path());
    Xvfb b(1280, 1024, dir.path());
    EXPECT_NE(a.number(), b.number());
    XDriver da(a.name()), db(b.name());
    EXPECT_EQ(DisplayWidth(da.display(), 0), 1920);
    EXPECT_EQ(DisplayHeight(db.display(), 0), 1024);
    held = connect_to_display(a.number());
    ASSERT_GE(held, 0) << "cannot connect to " << a.name() << ": " << std::strerror(errno);
    EXPECT_FALSE(closed_by_server(held, 0ms)) << "the running server keeps the connection";
  }
  // Gone after destruction: the server closed our connection. (Its display
  // number is free again and another test's server may already have it.)
  EXPECT_TRUE(closed_by_server(held, 5s)) << "the server still holds the connection";
  ::close(held);
}

TEST(Harness, XTestDrivesThePointerAndRecorderSeesIt) {
  TempDir dir;
  Xvfb x(1920, 1080, dir.path());
  XDriver drive(x.name());
  XEventRecorder rec(x.name());
  drive.no_acceleration();

  drive.move_to(100, 200);
  EXPECT_EQ(drive.pointer(), (Point{100, 200}));
  drive.move_by(7, -3);
  EXPECT_EQ(drive.pointer(), (Point{107, 197}));
  drive.move_by(5, 0);  // above the default acceleration threshold: still exact
  EXPECT_EQ(drive.pointer(), (Point{112, 197}));
  auto motion = rec.wait_for([](auto& e) { return e.kind == XEventRecord::Motion && e.root == Point{112, 197}; }, 5s);
  EXPECT_TRUE(motion) << rec.dump();

  drive.click(xbutton::Right);
  drive.click(xbutton::WheelDown);
  auto right = rec.wait_for([](auto& e) { return e.kind == XEventRecord::ButtonUp && e.code == xbutton::Right; }, 5s);
  auto wheel =
      rec.wait_for([](auto& e) { return e.kind == XEventRecord::ButtonDown && e.code == xbutton::WheelDown; }, 5s);
  EXPECT_TRUE(right && wheel) << rec.dump();
  EXPECT_EQ(right->root, (Point{112, 197}));
}

TEST(Harness, KeysReachTheRecorderAndShowInTheKeymapWhileHeld) {
  TempDir dir;
  Xvfb x(1024, 768, dir.path());
  XDriver drive(x.name());
  XEventRecorder rec(x.name());

  drive.key(x_keycode(evdev::A), true);
  auto held = drive.keys_down();
  EXPECT_EQ(held, std::vector<unsigned>{x_keycode(evdev::A)});
  drive.key(x_keycode(evdev::A), false);
  EXPECT_TRUE(drive.keys_down().empty());
  drive.tap(x_keycode(evdev::ScrollLock));
  auto a = rec.wait_for([](auto& e) { return e.kind == XEventRecord::KeyDown && e.code == 38; }, 5s);
  auto lock = rec.wait_for([](auto& e) { return e.kind == XEventRecord::KeyUp && e.code == 78; }, 5s);
  EXPECT_TRUE(a && lock) << rec.dump();
}

TEST(Harness, ProcessOutputEnvironmentAndExitCode) {
  TempDir dir;
  ProcessOptions o;
  o.argv = {"/bin/sh", "-c", "echo \"out $E2E_X\"; echo err >&2; test -z \"$E2E_GONE\" && exit 3"};
  o.env = {{"E2E_X", "yes"}, {"E2E_GONE", std::nullopt}};
  ::setenv("E2E_GONE", "set", 1);
  auto r = run_program(o, 10s, dir.path());
  ::unsetenv("E2E_GONE");
  ASSERT_TRUE(r.status);
  EXPECT_TRUE(r.status->exited);
  EXPECT_EQ(r.status->code, 3);
  EXPECT_EQ(r.out, "out yes\n");
  EXPECT_EQ(r.err, "err\n");
}

TEST(Harness, ProcessStopContinueKillAndTimeout) {
  TempDir dir;
  ProcessOptions o;
  o.argv = {"/bin/sleep", "30"};
  Process p = Process::start(o);
  EXPECT_FALSE(p.wait(100ms));  // bounded: still running
  p.signal(SIGSTOP);
  EXPECT_TRUE(p.running());
  p.signal(SIGCONT);
  p.signal(SIGTERM);
  auto st = p.wait(5s);
  ASSERT_TRUE(st);
  EXPECT_FALSE(st->exited);
  EXPECT_EQ(st->signal, SIGTERM);

  auto r = run_program(o, 200ms, dir.path());  // killed at the time limit
  EXPECT_FALSE(r.status);
}

// How a started corvane process ended is checked against what the test did to it;
// shell stand-ins play a program that ends cleanly, crashes or reports a fault.
TEST(Harness, EveryEndOfACorvaneProcessIsChecked) {
  // Runs until SIGTERM, then `on_term`.
  const auto running_until_term = [](const std::string& on_term) {
    return "trap '" + on_term + "' TERM; echo ready; while :; do sleep 0.02; done";
  };
  struct Case {
    const char* what;
    std::string script;
    std::function<void(CorvaneProcess&)> act;
    std::string problem;  // a part of the one problem found, or empty: none
  };
  const std::vector<Case> cases = {
      {"left running, it ends when asked", running_until_term("exit 0"), nullptr, ""},
      {"stopped, it exits with code 0", running_until_term("exit 0"), [](CorvaneProcess& p) { p.signal(SIGTERM); }, ""},
      {"stopped, it crashes", running_until_term("kill -SEGV $$"), [](CorvaneProcess& p) { p.signal(SIGTERM); },
       "should have exited by itself with code 0, but ended with killed by signal 11"},
      {"left running, it crashes when asked", running_until_term("kill -SEGV $$"), nullptr,
       "should have exited by itself with code 0, but ended with killed by signal 11"},
      {"it dies while running", "echo ready; sleep 0.1; kill -ABRT $$", [](CorvaneProcess& p) { (void)p.wait(10s); },
       "ended by itself (killed by signal 6"},
      {"stopped, it exits with code 1", running_until_term("exit 1"), [](CorvaneProcess& p) { p.signal(SIGTERM); },
       "should have exited by itself with code 0, but ended with exit code 1"},
      {"killed", "echo ready; sleep 30", [](CorvaneProcess& p) { p.kill(); }, ""},
      {"an error at start, as expected", "echo ready; exit 1", [](CorvaneProcess& p) { p.expect_exit(1); }, ""},
      {"a sanitizer report",
       "echo '==7==ERROR: AddressSanitizer: heap-use-after-free on address' >&2; " + running_until_term("exit 0"),
       nullptr, "sanitizer report in stand-in.err: ==7==ERROR: AddressSanitizer: heap-use-after-free"},
      {"a runtime error",
       "echo 'x.cpp:1:2: runtime error: member call on null pointer' >&2; " + running_until_term("exit 0"), nullptr,
       "runtime error: member call on null pointer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ProcessOptions o;
    o.argv = {"/bin/sh", "-c", c.script};
    o.stdout_path = dir.path() / "stand-in.out";
    o.stderr_path = dir.path() / "stand-in.err";
    CorvaneProcess p(Process::start(o), "stand-in", {o.stdout_path, o.stderr_path});
    // Each says "ready" once its trap is set.
    const LogFile out(o.stdout_path);
    ASSERT_TRUE(out.wait_for("ready", 10s));
    if (c.act) c.act(p);
    const auto problems = p.finish();
    if (c.problem.empty()) {
      EXPECT_TRUE(problems.empty()) << problems.front();
    } else {
      ASSERT_EQ(problems.size(), 1u);
      EXPECT_NE(problems.front().find(c.problem), std::string::npos) << problems.front();
    }
    EXPECT_TRUE(p.finish().empty()) << "a finished process reports once";
  }
}

TEST(Harness, ProcessIsKilledWhenItsHandleGoes) {
  pid_t pid;
  {
    ProcessOptions o;
    o.argv = {"/bin/sleep", "30"};
    Process p = Process::start(o);
    pid = p.pid();
  }
  EXPECT_NE(::kill(pid, 0), 0);  // reaped: no such process
}

TEST(Harness, LogWatcherWaitsForLinesAndParsesTheLayout) {
  TempDir dir;
  auto path = dir.path() / "log";
  LogFile log(path);
  std::latch waiting(1);
  std::thread writer([&] {
    waiting.wait();  // the lines come while the watcher waits
    std::ofstream out(path, std::ios::app);
    out << "2026-01-05T09:12:03.481220Z  INFO corvane::server: server 'desk' listening on 0.0.0.0:24850\n";
    out << "2026-01-05T09:12:03.481221Z  WARN corvane::client: connection error: x; retrying in 1s\n";
    out << "partial";
  });
  waiting.count_down();
  auto hit = log.wait_for("listening on", 5s);
  writer.join();
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->index, 0u);
  auto parsed = parse_log_line(hit->line);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->level, "INFO");
  EXPECT_EQ(parsed->target, "corvane::server");
  EXPECT_EQ(parsed->message, "server 'desk' listening on 0.0.0.0:24850");
  EXPECT_TRUE(log.wait_for_message(std::regex("connection error: .*; retrying in 1s"), 1s, 1));
  EXPECT_FALSE(log.find("partial"));  // an unfinished line is not a line yet
  EXPECT_FALSE(parse_log_line("2026-01-05 INFO corvane: x"));
}

TEST(Harness, FreePortCanBeBound) {
  int a = free_tcp_port();
  EXPECT_GT(a, 0);
  EXPECT_LT(a, 65536);
}

}  // namespace
}  // namespace corvane::e2e
