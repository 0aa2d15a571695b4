// While the client has focus, the server's moves, buttons, wheel and keys are replayed
// on the client's display and swallowed on the server's.
#include "e2e_fixture.hpp"

namespace corvane::e2e {
namespace {

using Forwarding = TwoMachines;

bool is(const XEventRecord& e, XEventRecord::Kind kind, unsigned code) { return e.kind == kind && e.code == code; }

TEST_F(Forwarding, InputTypedOnTheServerArrivesOnlyOnTheClient) {
  Rig& rig = make_rig();
  rig.start_connected();
  XEventRecorder on_a(rig.display_a->name());
  XEventRecorder on_b(rig.display_b->name());

  ASSERT_EQ(rig.cross_to_client(540), (Point{0, 540})) << rig.report();
  on_a.take();  // the pushes against the edge were local motion

  // Relative moves on A move B's pointer by the same amounts.
  Point expected{0, 540};
  for (Point step : {Point{10, 7}, Point{-3, 20}, Point{100, -40}, Point{1, 1}}) {
    rig.drive_a->move_by(step.x, step.y);
    expected = {expected.x + step.x, expected.y + step.y};
    rig.expect_client_pointer(expected);
  }

  struct Expect {
    std::function<void()> act;
    XEventRecord::Kind kind;
    unsigned code;
  };
  auto& a = *rig.drive_a;
  const Expect steps[] = {
      {[&] { a.button(xbutton::Left, true); }, XEventRecord::ButtonDown, xbutton::Left},
      {[&] { a.button(xbutton::Left, false); }, XEventRecord::ButtonUp, xbutton::Left},
      {[&] { a.click(xbutton::Right); }, XEventRecord::ButtonUp, xbutton::Right},
      {[&] { a.click(xbutton::Middle); }, XEventRecord::ButtonUp, xbutton::Middle},
      {[&] { a.click(xbutton::WheelUp); }, XEventRecord::ButtonDown, xbutton::WheelUp},
      {[&] { a.click(xbutton::WheelDown); }, XEventRecord::ButtonDown, xbutton::WheelDown},
      {[&] { a.key(x_keycode(evdev::A), true); }, XEventRecord::KeyDown, x_keycode(evdev::A)},
      {[&] { a.key(x_keycode(evdev::A), false); }, XEventRecord::KeyUp, x_keycode(evdev::A)},
  };
  for (const auto& step : steps) {
    std::size_t from = on_b.events().size();
    step.act();
    auto seen = on_b.wait_for([&](const XEventRecord& e) { return is(e, step.kind, step.code); }, 5s, from);
    ASSERT_TRUE(seen) << "client display did not get " << to_string(XEventRecord{step.kind, step.code, {}, {}})
                      << "; it saw:\n"
                      << on_b.dump() << rig.report();
    if (step.kind == XEventRecord::ButtonDown || step.kind == XEventRecord::ButtonUp) {
      EXPECT_EQ(seen->root, expected);  // clicks land where the pointer was moved to
    }
  }

  // Nothing of it reached a window on the server's display (the recorder's round
  // trip brings in every event sent to it so far).
  for (const auto& e : on_a.take()) {
    EXPECT_EQ(e.kind, XEventRecord::Motion) << "the server's display saw " << to_string(e);
  }
  EXPECT_EQ(rig.server_log.find("input queue full"), std::nullopt) << rig.report();
}

}  // namespace
}  // namespace corvane::e2e
