#include "server/input_pump.hpp"

#include <utility>

#include "corvane/core/thread_name.hpp"

namespace corvane {

InputHandOff::InputHandOff(Sender<InputEvent> input)
    : input_(std::move(input)), waiting_(make_channel<InputEvent>(0)) {}

bool InputHandOff::deliver(const InputEvent& event) {
  std::lock_guard lk(mu_);
  if (closed_) return false;
  if (behind_ == 0) {
    switch (input_.try_send(event)) {
      case SendStatus::Ok:
        return true;
      case SendStatus::Closed:
        close_locked();
        return false;
      case SendStatus::Full:
        break;
    }
  }
  // Behind the events that wait already, for the pump.
  ++behind_;
  (void)waiting_.tx.try_send(event);  // unbounded, and its receiver lives as long as this object
  return true;
}

void InputHandOff::pump() {
  while (auto event = waiting_.rx.recv_blocking()) {
    // Later events keep queueing behind this one (behind_ counts it) until it is in.
    const bool sent = input_.send_blocking(std::move(*event));
    std::lock_guard lk(mu_);
    if (!sent) {
      close_locked();
      return;
    }
    --behind_;
  }
}

// Drops every later event; the pump ends once it has nothing in hand.
void InputHandOff::close_locked() {
  closed_ = true;
  waiting_.tx.reset();
}

void InputHandOff::close() {
  std::lock_guard lk(mu_);
  close_locked();
}

InputSink InputHandOff::sink(std::shared_ptr<InputHandOff> hand_off) {
  return [hand_off = std::move(hand_off)](const InputEvent& event) { return hand_off->deliver(event); };
}

InputPumpThread::InputPumpThread(std::shared_ptr<InputHandOff> hand_off)
    : hand_off_(std::move(hand_off)), thread_([h = hand_off_] {
        name_this_thread("corvane-pump");
        h->pump();
      }) {}

InputPumpThread::~InputPumpThread() {
  hand_off_->close();
  thread_.join();
}

}  // namespace corvane
