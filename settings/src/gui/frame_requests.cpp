/*
 * Keeps only the shortest delay until it is taken: requests for 500 and 200 ms yield 200.
 */
#include "gui/frame_requests.hpp"

#include <algorithm>

namespace corvane::settings {
namespace {

std::optional<std::chrono::milliseconds> earliest;

}  // namespace

void request_frame_within(std::chrono::milliseconds delay) {
  // A negative delay counts as zero, a frame at once.
  delay = std::max(delay, std::chrono::milliseconds(0));
  earliest = earliest ? std::min(*earliest, delay) : delay;
}

std::optional<std::chrono::milliseconds> take_frame_request() {
  auto taken = earliest;
  earliest.reset();
  return taken;
}

}  // namespace corvane::settings
