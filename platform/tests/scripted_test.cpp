#include <gtest/gtest.h>

#include "corvane/platform/scripted.hpp"
#include "print.hpp"

namespace corvane {
namespace {

using injected::Button;
using injected::Key;
using injected::Move;
using injected::Wheel;

// An event pushed before start() has no receiver and is refused. A second start() fails and leaves
// the first sink in place, so the next push still arrives on rx.
TEST(ScriptedCapture, DeliversPushedEventsAndRecordsCalls) {
  auto cap = std::make_shared<ScriptedCapture>();
  auto owned = forward_to(cap);
  EXPECT_FALSE(cap->push(input::Key{4, true, false}));  // nothing started yet

  auto [tx, rx] = make_channel<InputEvent>(0);
  ASSERT_TRUE(owned->start(sink_into(tx)));
  auto [tx2, rx2] = make_channel<InputEvent>(0);
  EXPECT_EQ(owned->start(sink_into(tx2)).error(), PlatformError::failed("capture already started"));

  ASSERT_TRUE(cap->push(input::MoveRelative{3, -2}));
  std::optional<InputEvent> got;
  ASSERT_EQ(rx.try_recv(got), RecvStatus::Item);
  EXPECT_EQ(*got, InputEvent(input::MoveRelative{3, -2}));

  ASSERT_TRUE(owned->set_captured(true));
  ASSERT_TRUE(owned->set_captured(false));
  // The refusal stays set for later attempts to capture, and captured() remains false after one.
  cap->refuse_capture(PlatformError::failed("another program holds the keyboard grab"));
  EXPECT_EQ(owned->set_captured(true).error().display(), "another program holds the keyboard grab");
  EXPECT_FALSE(cap->captured());
  cap->fail_warps(PlatformError::failed("SetCursorPos failed"));
  EXPECT_EQ(owned->warp_cursor(10, 20).error().display(), "SetCursorPos failed");
  // Calls are recorded even when they fail: the third SetCaptured and the Warp were both refused
  // and still appear.
  const std::vector<CaptureCall> want = {capture_call::SetCaptured{true}, capture_call::SetCaptured{false},
                                         capture_call::SetCaptured{true}, capture_call::Warp{10, 20}};
  EXPECT_EQ(cap->calls(), want);
}

// The second press of Left moves it behind Right, and the releases follow that order. Keys come
// first, although 0xE1 was pressed last.
TEST(ScriptedInjector, ReleaseAllReleasesKeysThenButtonsInPressingOrder) {
  ScriptedInjector inj;
  ASSERT_TRUE(inj.button(PointerButton::Left, true));
  ASSERT_TRUE(inj.button(PointerButton::Right, true));
  ASSERT_TRUE(inj.button(PointerButton::Left, true));
  ASSERT_TRUE(inj.key(0xE1, true));
  EXPECT_EQ(inj.held_buttons(), (std::vector{PointerButton::Right, PointerButton::Left}));
  // Drops the recorded presses, so the list below holds only what release_all sends.
  inj.take_events();

  ASSERT_TRUE(inj.release_all());
  const std::vector<InjectedEvent> want = {Key{0xE1, false}, Button{PointerButton::Right, false},
                                           Button{PointerButton::Left, false}};
  EXPECT_EQ(inj.events(), want);
  EXPECT_TRUE(inj.held_buttons().empty());
  EXPECT_TRUE(inj.held_keys().empty());

  inj.take_events();
  ASSERT_TRUE(inj.release_all());  // nothing held: nothing sent
  EXPECT_TRUE(inj.events().empty());
}

// An unmapped key is rejected before it is tracked, whereas a failed send happens after tracking.
// Key 4 therefore counts as held although its press was never sent.
TEST(ScriptedInjector, FailuresKeepHeldStateAndReleaseAllForgetsEverything) {
  ScriptedInjector inj;
  EXPECT_EQ(inj.key(0x32, true).error().display(), "unmapped key 0x32");
  EXPECT_TRUE(inj.held_keys().empty());

  // The scripted failure applies to one send only; the presses of 5 and Middle after it go
  // through.
  inj.fail_next(PlatformError::failed("SendInput sent 0/1"));
  EXPECT_EQ(inj.key(4, true).error().display(), "SendInput sent 0/1");
  EXPECT_EQ(inj.held_keys(), (std::vector<std::uint16_t>{4}));  // changed before the send
  ASSERT_TRUE(inj.key(5, true));
  ASSERT_TRUE(inj.button(PointerButton::Middle, true));

  inj.fail_next(PlatformError::failed("SendInput sent 0/1"));
  EXPECT_EQ(inj.release_all().error().display(), "SendInput sent 0/1");  // the first key release fails
  EXPECT_TRUE(inj.held_keys().empty());
  EXPECT_TRUE(inj.held_buttons().empty());
  // Failed sends are not recorded, so key 4 is missing. The releases of 5 and Middle are missing
  // too: release_all stops sending at the first failure, yet forgets everything held.
  const std::vector<InjectedEvent> want = {Key{5, true}, Button{PointerButton::Middle, true}};
  EXPECT_EQ(inj.events(), want);
}

// A wheel step of 0, 0 succeeds without producing an event. Releasing key 4, which was never
// pressed, is sent all the same.
TEST(ScriptedInjector, RecordsEverySentEvent) {
  ScriptedInjector inj;
  ASSERT_TRUE(inj.move_absolute(-5, 7));
  ASSERT_TRUE(inj.wheel(0, 0));
  ASSERT_TRUE(inj.wheel(120, -240));
  ASSERT_TRUE(inj.key(4, false));
  const std::vector<InjectedEvent> want = {Move{-5, 7}, Wheel{120, -240}, Key{4, false}};
  EXPECT_EQ(inj.events(), want);
}

// Listing starts out as a successful empty list, and an error set later replaces the monitors set
// before it.
TEST(ScriptedMonitors, ReturnsWhatWasSet) {
  auto mons = std::make_shared<ScriptedMonitors>();
  auto owned = forward_to(mons);
  EXPECT_EQ(owned->list_monitors(), std::vector<Monitor>{});
  const std::vector<Monitor> two = {{"LEFT", {-1920, 0, 1920, 1080}, false}, {"MAIN", {0, 0, 2560, 1440}, true}};
  mons->set_monitors(two);
  EXPECT_EQ(owned->list_monitors(), two);
  mons->set_error(PlatformError::unsupported("no monitors"));
  EXPECT_EQ(owned->list_monitors().error().display(), "not supported on this session: no monitors");
}

}  // namespace
}  // namespace corvane
