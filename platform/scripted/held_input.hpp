// What an injector holds down, and the texts its key operation fails with.
// Shared by the scripted and the X11 injector.
#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "corvane/platform/error.hpp"
#include "corvane/proto/types.hpp"

namespace corvane {

class HeldInput {
 public:
  // Each button at most once, in pressing order: a repeated press moves it to the end.
  void track_button(PointerButton b, bool pressed) {
    std::erase(buttons_, b);
    if (pressed) buttons_.push_back(b);
  }
  void track_key(std::uint16_t code, bool pressed) {
    if (pressed) {
      keys_.insert(code);
    } else {
      keys_.erase(code);
    }
  }

  struct Taken {
    std::vector<std::uint16_t> keys;
    std::vector<PointerButton> buttons;
  };
  // Moves everything out; nothing is held afterwards.
  Taken take() {
    Taken t{{keys_.begin(), keys_.end()}, std::move(buttons_)};
    keys_.clear();
    buttons_.clear();
    return t;
  }

  const std::vector<PointerButton>& buttons() const { return buttons_; }
  const std::set<std::uint16_t>& keys() const { return keys_; }

 private:
  std::vector<PointerButton> buttons_;
  std::set<std::uint16_t> keys_;
};

// "unmapped key 0x32": lowercase hexadecimal with the 0x prefix, no leading zeros.
inline PlatformError unmapped_key_error(std::uint16_t code) {
  std::array<char, 8> buf{};
  auto end = std::to_chars(buf.data(), buf.data() + buf.size(), code, 16).ptr;
  return PlatformError::failed("unmapped key 0x" + std::string(buf.data(), end));
}

}  // namespace corvane
