// What an injector holds down, so that it can release everything at once, and
// the text its key operation fails with. Shared by every backend's injector.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "corvane/platform/error.hpp"
#include "corvane/proto/types.hpp"

namespace corvane {

class HeldInput {
 public:
  // Each button at most once, in pressing order: a repeated press moves it to the end.
  void track_button(PointerButton button, bool pressed);
  void track_key(std::uint16_t code, bool pressed);

  struct Taken {
    std::vector<std::uint16_t> keys;     // ascending
    std::vector<PointerButton> buttons;  // in pressing order
  };
  // Moves everything out; nothing is held afterwards.
  Taken take();

  const std::vector<PointerButton>& buttons() const { return buttons_; }
  const std::set<std::uint16_t>& keys() const { return keys_; }

 private:
  std::vector<PointerButton> buttons_;
  std::set<std::uint16_t> keys_;
};

// "unmapped key 0x32": lowercase hexadecimal with the 0x prefix, no leading zeros.
PlatformError unmapped_key_error(std::uint16_t code);

}  // namespace corvane
