// The desktop's factor on Windows: none beyond the monitor's DPI setting, which the
// window system reports itself.
#include "system/display_scale.hpp"

namespace corvane::settings {

std::optional<int> desktop_scale_factor() { return std::nullopt; }

}  // namespace corvane::settings
