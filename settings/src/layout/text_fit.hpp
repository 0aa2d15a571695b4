// Text shortened to a width: a computer's name on its square ends with "…" where it
// would run under the connection dot; the whole name is in the square's tooltip.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace corvane::settings {

// `text` when `measure` says it fits in `width`; otherwise its longest beginning (whole
// characters) that fits together with "…" after it, and that "…".
std::string shorten_to_width(std::string_view text, float width, const std::function<float(std::string_view)>& measure);

}  // namespace corvane::settings
