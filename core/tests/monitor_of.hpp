// A monitor from its bounds, for the layout and focus-routing tests.
#pragma once

#include <cstdint>

#include "corvane/core/layout.hpp"

namespace corvane::testing {

inline Monitor mon(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, bool primary = false) {
  return Monitor{"", Rect{x, y, w, h}, primary};
}

}  // namespace corvane::testing
