/*
 * Turns the desktop's scale text into a checked factor and combines it with the scale of the
 * window system.
 */
#include "system/display_scale.hpp"

#include <algorithm>
#include <charconv>

#include "corvane/proto/utf8.hpp"

namespace corvane::settings {

std::optional<int> parse_desktop_scale(std::string_view text) {
  const std::string_view digits = utf8::trim_white_space(text);
  int value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // from_chars stops at the first character it cannot use, so "1.5" is caught by the end test.
  // Numbers too large for an int set `ec`.
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  if (value < 1 || value > MAX_DESKTOP_SCALE) return std::nullopt;
  return value;
}

float window_scale(float reported, std::optional<int> desktop_factor) {
  if (!desktop_factor) return reported;
  return std::max(reported, static_cast<float>(*desktop_factor));
}

}  // namespace corvane::settings
