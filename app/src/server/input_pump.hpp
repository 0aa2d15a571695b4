// The thread between the capture layer's unbounded channel and the server loop's
// bounded input channel: it waits for room so that the capture never has to.
#pragma once

#include "corvane/core/channel.hpp"
#include "corvane/platform/input_event.hpp"

namespace corvane {

// Forwards every event in order, blocking while the input channel is full. Ends when
// the capture channel has no sender left or the input channel's receiver is gone.
// Run it on a plain thread, never on a runtime worker.
void pump_input_events(Receiver<InputEvent> captured, Sender<InputEvent> input);

}  // namespace corvane
