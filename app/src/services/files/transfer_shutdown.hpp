// Ending the file transfers of the whole process when it is asked to stop (SIGINT
// and SIGTERM on Linux, the console's close, log-off and shutdown events on
// Windows): every file lane deletes the partial files of its incoming transfers and
// tells each sender with a FileCancel, before the process ends.
#pragma once

#include <chrono>
#include <memory>

#include <asio/awaitable.hpp>

#include "corvane/core/channel.hpp"

namespace corvane {

struct LaneItem;

// Lanes register their inbox here for as long as they run (held weakly).
void register_lane(const std::shared_ptr<Sender<LaneItem>>& items);

// Asks every registered lane to end its incoming transfers, and waits until each
// has done so and its cancels have been taken by the connection's writer, or
// `limit` has passed.
asio::awaitable<void> end_all_transfers(std::chrono::milliseconds limit);

}  // namespace corvane
