#include "server/input_pump.hpp"

#include <utility>

namespace corvane {

void pump_input_events(Receiver<InputEvent> captured, Sender<InputEvent> input) {
  while (auto event = captured.recv_blocking()) {
    if (!input.send_blocking(std::move(*event))) return;
  }
}

}  // namespace corvane
