/*
 * Checks how the monitors of an X display are listed and which one is primary, what the X11
 * backends answer without a display, and how the Linux session is described. The monitor tests
 * shape an Xvfb screen with xrandr first and then read the list. That layout stays with the
 * server, so each case starts its own. The session tests change environment variables of the test
 * process itself, so a guard for each variable must exist before its first change.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "corvane/platform/desktop.hpp"
#include "corvane/platform/session.hpp"
#include "corvane/testing/x11.hpp"
#include "corvane/testing/xvfb.hpp"
#include "print.hpp"
#include "x11/x11_capture.hpp"
#include "x11/x11_injector.hpp"
#include "x11/x11_monitors.hpp"

namespace corvane {
namespace {

using testing::XConnection;
using testing::Xvfb;

TEST(X11Monitors, ListsRandrMonitorsWithBoundsAndPrimary) {
  Xvfb x(7680, 2160);
  // The geometry is width/millimetres x height/millimetres + x + y, followed by the output the
  // monitor takes over. LEFT takes the only output, "screen", so no monitor of that name is left
  // in the list; RIGHT has none.
  ASSERT_EQ(x.run({"xrandr", "--setmonitor", "LEFT", "3840/600x2160/340+0+0", "screen"}), 0);
  ASSERT_EQ(x.run({"xrandr", "--setmonitor", "RIGHT", "3840/600x2160/340+3840+0", "none"}), 0);

  X11Monitors source(x.name());
  const Rect left{0, 0, 3840, 2160}, right{3840, 0, 3840, 2160};
  // No output is primary: the monitor at the origin is reported as primary.
  EXPECT_EQ(source.list_monitors(), (std::vector<Monitor>{{"LEFT", left, true}, {"RIGHT", right, false}}));

  // Capturing parks the cursor at the centre of the primary monitor.
  XConnection c(x.name());
  // Declared before the capture, so it outlives the object that sends into it.
  auto ch = make_channel<InputEvent>(0);
  X11Capture cap(71, x.name());
  ASSERT_TRUE(cap.start(sink_into(ch.tx)));
  ASSERT_TRUE(cap.set_captured(true));
  // Half of the left monitor's 3840 x 2160. The centre of the whole 7680-wide screen would be
  // 3840, so the two cannot be confused.
  EXPECT_EQ(c.pointer().x, 1920);
  EXPECT_EQ(c.pointer().y, 1080);
}

TEST(X11Monitors, ExactlyOneMonitorIsPrimary) {
  // The primary output's monitor; without one the monitor at the origin, else the first.
  struct Case {
    const char* what;
    std::vector<std::vector<std::string>> setup;
    std::vector<Monitor> listed;
  };
  // The right half, the left half at the origin, and a monitor that misses the origin by 100 in
  // both directions.
  const Rect a{3840, 0, 3840, 2160}, b{0, 0, 3840, 2160}, c{100, 100, 3740, 2060};
  const std::vector<Case> cases = {
      {"a plain Xvfb", {}, {{"screen", {0, 0, 7680, 2160}, true}}},
      {"the primary output", {{"xrandr", "--output", "screen", "--primary"}}, {{"screen", {0, 0, 7680, 2160}, true}}},
      {"the one at the origin, not the first",
       {{"xrandr", "--setmonitor", "A", "3840/600x2160/340+3840+0", "screen"},
        {"xrandr", "--setmonitor", "B", "3840/600x2160/340+0+0", "none"}},
       {{"A", a, false}, {"B", b, true}}},
      {"none at the origin: the first",
       {{"xrandr", "--setmonitor", "A", "3840/600x2160/340+3840+0", "screen"},
        {"xrandr", "--setmonitor", "C", "3740/600x2060/340+100+100", "none"}},
       {{"A", a, true}, {"C", c, false}}},
  };
  // A new server for each case, because monitors set by xrandr would carry over into the next one.
  for (const auto& t : cases) {
    SCOPED_TRACE(t.what);
    Xvfb x(7680, 2160);
    for (const auto& argv : t.setup) ASSERT_EQ(x.run(argv), 0);
    X11Monitors source(x.name());
    EXPECT_EQ(source.list_monitors(), t.listed);
  }
}

class EnvGuard {
 public:
  explicit EnvGuard(const char* name) : name_(name) {
    // Copies the value, since the pointer from getenv may not survive a later setenv. A variable
    // that was not set stays empty here, so the destructor removes it again and does not leave an
    // empty string.
    if (const char* v = std::getenv(name)) old_ = v;
  }
  ~EnvGuard() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept: the name must outlive the guard, as a string literal does.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(X11NoDisplay, EveryBackendIsUnsupported) {
  const std::string text = "cannot open the X display ':4321'";
  auto ch = make_channel<InputEvent>(0);
  X11Capture cap(71, ":4321");
  EXPECT_EQ(cap.start(sink_into(ch.tx)).error(), PlatformError::unsupported(text));
  EXPECT_EQ(cap.warp_cursor(1, 1).error(), PlatformError::unsupported(text));
  X11Injector inj(":4321");
  EXPECT_EQ(inj.move_absolute(1, 1).error(), PlatformError::unsupported(text));
  EXPECT_EQ(inj.key(4, true).error().display(), "not supported on this session: " + text);
  X11Monitors mons(":4321");
  EXPECT_EQ(mons.list_monitors().error(), PlatformError::unsupported(text));

  // So far the display was named explicitly. The factories below take it from DISPLAY, and their
  // message says that the variable is missing.
  EnvGuard keep("DISPLAY");
  unsetenv("DISPLAY");
  EXPECT_EQ(make_monitor_source()->list_monitors().error().display(),
            "not supported on this session: no X display (DISPLAY is not set)");
  EXPECT_EQ(make_input_injector()->button(PointerButton::Left, true).error().display(),
            "not supported on this session: no X display (DISPLAY is not set)");
  EXPECT_FALSE(console_session_active());
}

TEST(LinuxSession, DescribesTheSessionFromTheEnvironment) {
  // Guards all five variables, also those that are only removed: the tests may themselves run over
  // SSH, and leftover values would turn the local session into a remote one.
  EnvGuard a("XDG_SESSION_ID"), b("DISPLAY"), c("SSH_CONNECTION"), d("SSH_CLIENT"), e("SSH_TTY");
  unsetenv("SSH_CLIENT");
  unsetenv("SSH_TTY");
  setenv("XDG_SESSION_ID", "c2", 1);
  setenv("DISPLAY", ":0", 1);
  unsetenv("SSH_CONNECTION");
  EXPECT_EQ(describe_session(), "session c2, display :0, local session");
  EXPECT_TRUE(console_session_active());
  unsetenv("XDG_SESSION_ID");
  unsetenv("DISPLAY");
  // SSH_CONNECTION alone is enough for a remote session; the other two SSH variables are still
  // unset. The missing session id and display appear as "?" and "none".
  setenv("SSH_CONNECTION", "10.0.0.2 50000 10.0.0.1 22", 1);
  EXPECT_EQ(describe_session(), "session ?, display none, remote session (SSH)");

  const auto spawned = spawn_in_session("corvane run", 1);
  EXPECT_EQ(spawned.error().display(), "not supported on this session: starting a process in another session");
  EXPECT_EQ(current_desktop_name(), "Default");
  EXPECT_FALSE(input_desktop_changed());
}

}  // namespace
}  // namespace corvane
