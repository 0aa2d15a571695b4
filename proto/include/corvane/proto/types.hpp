// Value types shared by the wire protocol, the core model and the platform layer.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace corvane {

// A rectangle in one machine's virtual-desktop pixels. It covers the columns
// x .. x + w - 1 and the rows y .. y + h - 1.
struct Rect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t w = 0;
  std::int32_t h = 0;
  bool operator==(const Rect&) const = default;
};

// One display of a machine.
struct Monitor {
  std::string name;  // the display's device name
  Rect bounds;
  bool primary = false;
  bool operator==(const Monitor&) const = default;
};

// Modifier state carried by Enter and Key.
struct Modifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool gui = false;
  bool caps_lock = false;
  bool num_lock = false;
  bool operator==(const Modifiers&) const = default;
};

// Mouse buttons; the numeric value is the wire index.
enum class PointerButton : std::uint8_t { Left = 0, Right = 1, Middle = 2, X1 = 3, X2 = 4 };

// Clipboard content.
struct ClipText {
  std::string text;
  bool operator==(const ClipText&) const = default;
};
struct ClipHtml {
  std::string html;
  std::string text;  // plain-text alternative
  bool operator==(const ClipHtml&) const = default;
};
struct ClipImage {
  std::vector<std::uint8_t> png;
  bool operator==(const ClipImage&) const = default;
};
using ClipContent = std::variant<ClipText, ClipHtml, ClipImage>;

}  // namespace corvane
