// Keys and buttons held down through injection.
#include <algorithm>

#include "corvane/platform/windows_pure.hpp"

namespace corvane::win {

void HeldInput::track_button(PointerButton button, bool pressed) {
  // Removing the button first keeps it in the list at most once, even when a press is repeated.
  std::erase(pressed_buttons_, button);
  if (pressed) pressed_buttons_.push_back(button);
}

void HeldInput::track_pressed_key(std::uint16_t hid, bool pressed) {
  if (pressed) {
    pressed_keys_.insert(hid);
  } else {
    pressed_keys_.erase(hid);
  }
}

HeldInput::Taken HeldInput::take_pressed_keys() {
  Taken t;
  t.keys.assign(pressed_keys_.begin(), pressed_keys_.end());
  pressed_keys_.clear();
  t.buttons = std::move(pressed_buttons_);
  // A moved-from vector has unspecified contents; clearing it ensures the next take does not
  // return the same buttons again.
  pressed_buttons_.clear();
  return t;
}

}  // namespace corvane::win
