// The desktop's factor on Linux: GDK_SCALE, which GTK desktops set for every program of
// the session.
#include "corvane/host/environment.hpp"
#include "system/display_scale.hpp"

namespace corvane::settings {

std::optional<int> desktop_scale_factor() {
  const auto value = environment_text("GDK_SCALE");
  if (!value) return std::nullopt;
  return parse_desktop_scale(*value);
}

}  // namespace corvane::settings
