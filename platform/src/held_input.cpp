/*
 * Keeps held keys in a sorted set and held buttons in pressing order, and formats the error for a
 * key without a mapping.
 */
#include "src/held_input.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>
#include <utility>

namespace corvane {

void HeldInput::track_button(PointerButton button, bool pressed) {
  std::erase(buttons_, button);
  if (pressed) buttons_.push_back(button);
}

void HeldInput::track_key(std::uint16_t code, bool pressed) {
  if (pressed) {
    keys_.insert(code);
  } else {
    keys_.erase(code);
  }
}

HeldInput::Taken HeldInput::take() {
  Taken t{{keys_.begin(), keys_.end()}, std::move(buttons_)};
  keys_.clear();
  buttons_.clear();
  return t;
}

PlatformError unmapped_key_error(std::uint16_t code) {
  // Eight characters are enough, as a 16-bit code has at most four hexadecimal digits: 0x0032
  // gives "32".
  std::array<char, 8> buf{};
  auto end = std::to_chars(buf.data(), buf.data() + buf.size(), code, 16).ptr;
  return PlatformError::failed("unmapped key 0x" + std::string(buf.data(), end));
}

}  // namespace corvane
