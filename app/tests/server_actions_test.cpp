/*
 * Checks how apply_router_actions turns a list of router decisions into effects: calls on the
 * capture, messages in the clients' queues and log lines. The fixture plays the machine desk, with
 * a ScriptedCapture that records calls and clients whose receiving ends stay in the test. A test
 * applies a list and then compares these outcomes. A name that was not connected first stands for
 * a machine without a link.
 */
#include "server/server_actions.hpp"

#include <gtest/gtest.h>

#include "corvane/net/writer.hpp"
#include "corvane/platform/scripted.hpp"
#include "role_test_support.hpp"

namespace corvane {
namespace {

using capture_call::SetCaptured;
using capture_call::Warp;

// One client's queues as the server loop holds them, with the receiving end kept here.
struct FakeClient {
  ChannelPair<Message> control = make_channel<Message>(CONTROL_QUEUE_CAPACITY);
  ChannelPair<Message> files = make_channel<Message>(FILE_QUEUE_CAPACITY);
  ClientLink link() { return ClientLink{control.tx, files.tx}; }
  // Empties the control queue, so a second call returns only what came since. The files queue is
  // not looked at.
  std::vector<Message> received() {
    std::vector<Message> out;
    std::optional<Message> m;
    while (control.rx.try_recv(m) == RecvStatus::Item) out.push_back(std::move(*m));
    return out;
  }
};

class ApplyRouterActions : public ::testing::Test {
 protected:
  std::optional<RefusedSwitch> apply(RouterActions actions) {
    return apply_router_actions("desk", std::move(actions), clients, capture);
  }
  void connect(const std::string& name, FakeClient& c) { clients.insert_or_assign(name, c.link()); }

  testing::LogCapture logs;
  ScriptedCapture capture;
  ClientLinks clients;
  FakeClient a, b;
  const Modifiers shift{.shift = true};
};

TEST_F(ApplyRouterActions, FocusFromTheServerToAClient) {
  connect("a", a);
  connect("b", b);
  apply({RouterAction::Switch{"desk", "b", 0, 540, 7, shift}});
  EXPECT_TRUE(logs.has("info focus: desk -> b at (0,540)")) << logs.dump();
  EXPECT_EQ(capture.calls(), (std::vector<CaptureCall>{SetCaptured{true}}));
  // Enter takes the modifiers before the sequence number, Switch the other way round. No Leave is
  // due, since focus comes from this computer.
  EXPECT_EQ(b.received(), (std::vector<Message>{msg::Enter{0, 540, shift, 7}}));
  EXPECT_TRUE(a.received().empty());
}

TEST_F(ApplyRouterActions, FocusFromClientToClient) {
  connect("a", a);
  connect("b", b);
  apply({RouterAction::Switch{"a", "b", 10, 20, 3, {}}});
  EXPECT_EQ(a.received(), (std::vector<Message>{msg::Leave{3}}));
  EXPECT_EQ(b.received(), (std::vector<Message>{msg::Enter{10, 20, {}, 3}}));
  EXPECT_EQ(capture.calls(), (std::vector<CaptureCall>{SetCaptured{true}}));
}

TEST_F(ApplyRouterActions, FocusHomeFromAConnectedClient) {
  connect("a", a);
  apply({RouterAction::Switch{"a", "desk", 1919, 540, 4, {}}});
  EXPECT_EQ(a.received(), (std::vector<Message>{msg::Leave{4}}));
  // The order is checked too: capture is released first, then the pointer is warped.
  EXPECT_EQ(capture.calls(), (std::vector<CaptureCall>{SetCaptured{false}, Warp{1919, 540}}));
  EXPECT_EQ(logs.lines(), (std::vector<std::string>{"info focus: a -> desk at (1919,540)"}));
}

TEST_F(ApplyRouterActions, FocusHomeFromAClientThatIsGone) {
  capture.fail_warps(PlatformError::failed("XWarpPointer failed: 3"));
  apply({RouterAction::Switch{"a", "desk", 960, 540, 5, {}}});
  // With no link there is nobody to send a Leave to, but capture is still released, and a failed
  // warp costs only a warning.
  EXPECT_EQ(capture.calls(), (std::vector<CaptureCall>{SetCaptured{false}, Warp{960, 540}}));
  EXPECT_EQ(logs.lines(), (std::vector<std::string>{
                              "info focus: a -> desk at (960,540)",
                              "info 'a' is gone; giving the keyboard and mouse back to this computer",
                              "warning warp failed: XWarpPointer failed: 3",
                          }));
}

TEST_F(ApplyRouterActions, FocusOnAMachineWithoutConnection) {
  apply({RouterAction::Switch{"desk", "ghost", 0, 0, 1, {}}});
  EXPECT_EQ(capture.calls(), (std::vector<CaptureCall>{SetCaptured{true}}));
  EXPECT_TRUE(logs.has("warning switched to 'ghost' but it has no connection")) << logs.dump();
}

TEST_F(ApplyRouterActions, AFocusSwitchTheCaptureRefusesIsNotCarriedOut) {
  connect("b", b);
  const PlatformError why = PlatformError::failed("another program holds the keyboard grab");
  capture.refuse_capture(why);
  // The key follows the refused switch in the same list and must not reach b, because focus never
  // moved. The refusal comes back as the result without a log line, so reporting it is left to the
  // caller.
  const auto refused = apply(
      {RouterAction::Switch{"desk", "b", 0, 540, 7, shift}, RouterAction::Send{"b", msg::Key{4, true, false, shift}}});
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->to, "b");
  EXPECT_EQ(refused->why, why);
  EXPECT_FALSE(capture.captured());
  EXPECT_TRUE(b.received().empty());
  EXPECT_TRUE(logs.lines().empty()) << logs.dump();

  // Between two clients the capture is on already: the switch goes ahead.
  connect("a", a);
  // The refusal set above is still in force, yet it does not stop a switch that starts from a
  // client.
  EXPECT_FALSE(apply({RouterAction::Switch{"a", "b", 0, 540, 8, {}}}));
  EXPECT_EQ(a.received(), (std::vector<Message>{msg::Leave{8}}));
  EXPECT_EQ(b.received(), (std::vector<Message>{msg::Enter{0, 540, {}, 8}}));
}

TEST_F(ApplyRouterActions, LockChangesAndSendsInListOrder) {
  connect("b", b);
  // A send to an unknown name is dropped without a log line, unlike a switch to one.
  apply({RouterAction::LockChanged{true}, RouterAction::Send{"b", msg::Lock{true}},
         RouterAction::Send{"nobody", msg::Key{4, true, false, {}}}, RouterAction::LockChanged{false}});
  EXPECT_EQ(b.received(), (std::vector<Message>{msg::Lock{true}}));
  EXPECT_EQ(logs.lines(),
            (std::vector<std::string>{"info Scroll Lock: focus locked", "info Scroll Lock: focus unlocked"}));
}

TEST_F(ApplyRouterActions, AFullQueueDropsTheMessageWithOneWarning) {
  connect("b", b);
  RouterActions sends;
  // Nothing empties the queue meanwhile, so these 1024 moves fill it and the wheel message after
  // them is the one dropped.
  for (int i = 0; i < 1024; ++i) sends.push_back(RouterAction::Send{"b", msg::MouseMove{i, 0}});
  sends.push_back(RouterAction::Send{"b", msg::Wheel{0, 120}});
  apply(std::move(sends));
  EXPECT_EQ(logs.lines(), (std::vector<std::string>{"warning input queue full or closed; dropping event"}));
  // This drains the queue, so the next drop can only come from closing it.
  auto got = b.received();
  ASSERT_EQ(got.size(), 1024u);
  EXPECT_EQ(got.back(), Message(msg::MouseMove{1023, 0}));

  // A closed queue drops as well.
  b.control.rx.close();
  apply({RouterAction::Send{"b", msg::Heartbeat{}}});
  EXPECT_EQ(logs.count("warning input queue full or closed; dropping event"), 2u);
}

}  // namespace
}  // namespace corvane
