// Frames asked for by what is drawn: a widget whose look changes by itself after a
// while (a tooltip once its hover delay has passed) asks for a frame at that time, so
// the window does not sleep through it. GUI thread only.
#pragma once

#include <chrono>
#include <optional>

namespace corvane::settings {

// Asks for a frame no later than `delay` from now (the earliest request wins).
void request_frame_within(std::chrono::milliseconds delay);

// The earliest delay asked for since the last call, and forgets it.
std::optional<std::chrono::milliseconds> take_frame_request();

}  // namespace corvane::settings
