// The periods and limits both roles keep to on a connection.
#pragma once

#include <chrono>

namespace corvane {

// Each side queues a Heartbeat this often.
inline constexpr std::chrono::seconds HEARTBEAT_PERIOD{2};
// This computer's monitors are listed again this often.
inline constexpr std::chrono::seconds SCREEN_POLL_PERIOD{3};
// The wait for a peer's greeting and the longest silence after its first Heartbeat.
inline constexpr std::chrono::seconds SILENCE_LIMIT{10};

}  // namespace corvane
