// A position in one machine's virtual-desktop pixels: where the cursor is, where it
// enters a screen, where a capture parks it. Shared by the layout's rules, the
// platform backends and the tests that watch a display's pointer.
#pragma once

#include <cstdint>

namespace corvane {

struct Point {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const Point&) const = default;
};

}  // namespace corvane
