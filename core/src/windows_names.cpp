/*
 * Recognizes names that Windows reserves for devices, whatever their case or extension, and makes
 * them usable as file names by putting an underscore in front.
 */
#include "corvane/core/windows_names.hpp"

#include <array>

namespace corvane {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `lower_word` must already be lowercase, as only `text` is folded.
bool equals_lower(std::string_view text, std::string_view lower_word) {
  if (text.size() != lower_word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (lower(text[i]) != lower_word[i]) return false;
  return true;
}

// One digit as the port number of COM and LPT: 0-9, or ¹ ² ³ (U+00B9, U+00B2, U+00B3).
bool is_port_digit(std::string_view rest) {
  if (rest.size() == 1) return rest[0] >= '0' && rest[0] <= '9';
  return rest == "\xc2\xb9" || rest == "\xc2\xb2" || rest == "\xc2\xb3";
}

}  // namespace

bool is_windows_device_name(std::string_view name) {
  // The extension does not matter: "NUL.txt" and "nul .txt" both reduce to "nul". Without a dot,
  // the whole name is the stem.
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && (stem.back() == ' ' || stem.back() == '.')) stem.remove_suffix(1);
  static constexpr std::array<std::string_view, 6> plain{"con", "prn", "aux", "nul", "conin$", "conout$"};
  for (std::string_view word : plain)
    if (equals_lower(stem, word)) return true;
  // A port name needs something after its three letters, so "com" alone is an ordinary name, and
  // so is "com10", whose rest is two digits.
  if (stem.size() < 4) return false;
  const std::string_view head = stem.substr(0, 3);
  return (equals_lower(head, "com") || equals_lower(head, "lpt")) && is_port_digit(stem.substr(3));
}

std::string device_safe_name(std::string name) {
  if (is_windows_device_name(name)) name.insert(name.begin(), '_');
  return name;
}

}  // namespace corvane
