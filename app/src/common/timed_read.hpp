// Reading one frame with a time limit.
#pragma once

#include <chrono>
#include <optional>

#include <asio/awaitable.hpp>

#include "corvane/net/framed.hpp"

namespace corvane {

// The next frame, or nullopt when `limit` passes first (the read is then abandoned;
// bytes already received stay buffered in `reader`).
asio::awaitable<std::optional<ReadOutcome>> read_frame_within(FramedReader& reader,
                                                              std::chrono::steady_clock::duration limit);

}  // namespace corvane
