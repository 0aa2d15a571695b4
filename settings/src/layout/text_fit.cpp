#include "layout/text_fit.hpp"

#include "corvane/proto/utf8.hpp"

namespace corvane::settings {

std::string shorten_to_width(std::string_view text, float width,
                             const std::function<float(std::string_view)>& measure) {
  if (measure(text) <= width) return std::string(text);
  constexpr std::string_view ELLIPSIS = "\u2026";
  // The beginnings grow a character at a time; the last that fits wins.
  std::size_t fits = 0;
  for (std::size_t end = 0; end < text.size();) {
    end += utf8::decode(text, end).length;
    if (measure(std::string(text.substr(0, end)) + std::string(ELLIPSIS)) > width) break;
    fits = end;
  }
  return std::string(text.substr(0, fits)) + std::string(ELLIPSIS);
}

}  // namespace corvane::settings
