// Readable gtest output for the platform's event types.
#pragma once

#include <ostream>

#include "corvane/platform/input_event.hpp"
#include "corvane/platform/scripted.hpp"

namespace corvane {
namespace input {
// gtest picks these up by argument-dependent lookup, so each overload has to sit in the namespace
// of its event type.
inline void PrintTo(const MoveAbsolute& e, std::ostream* os) {
  *os << "MoveAbsolute{" << e.x << "," << e.y << "," << e.dx << "," << e.dy << "}";
}
inline void PrintTo(const MoveRelative& e, std::ostream* os) { *os << "MoveRelative{" << e.dx << "," << e.dy << "}"; }
// The cast prints the button as its number, and pressed shows as 1 or 0.
inline void PrintTo(const Button& e, std::ostream* os) { *os << "Button{" << int(e.button) << "," << e.pressed << "}"; }
inline void PrintTo(const Wheel& e, std::ostream* os) { *os << "Wheel{" << e.dx << "," << e.dy << "}"; }
inline void PrintTo(const Key& e, std::ostream* os) {
  *os << "Key{" << e.code << "," << e.pressed << "," << e.repeat << "}";
}
}  // namespace input
namespace injected {
// These mirror the overloads for input events but belong to different types: injected events have
// their own Button, Wheel and Key, and this Key has no repeat flag.
inline void PrintTo(const Move& e, std::ostream* os) { *os << "Move{" << e.x << "," << e.y << "}"; }
inline void PrintTo(const Button& e, std::ostream* os) { *os << "Button{" << int(e.button) << "," << e.pressed << "}"; }
inline void PrintTo(const Wheel& e, std::ostream* os) { *os << "Wheel{" << e.dx << "," << e.dy << "}"; }
inline void PrintTo(const Key& e, std::ostream* os) { *os << "Key{" << e.code << "," << e.pressed << "}"; }
}  // namespace injected
inline void PrintTo(const PlatformError& e, std::ostream* os) { *os << "PlatformError{" << e.display() << "}"; }
// Prints the position and then the size, for example Monitor{LEFT, -1920,0 1920x1080}, with ",
// primary" added before the brace for the primary monitor.
inline void PrintTo(const Monitor& m, std::ostream* os) {
  *os << "Monitor{" << m.name << ", " << m.bounds.x << "," << m.bounds.y << " " << m.bounds.w << "x" << m.bounds.h
      << (m.primary ? ", primary}" : "}");
}
// A failed listing prints its error, while a successful but empty one prints [], so the two can be
// told apart in a failure message.
inline void PrintTo(const PlatformResult<std::vector<Monitor>>& r, std::ostream* os) {
  if (!r) {
    PrintTo(r.error(), os);
    return;
  }
  *os << "[";
  for (const auto& m : *r) {
    PrintTo(m, os);
    *os << " ";
  }
  *os << "]";
}
}  // namespace corvane
