// Short gtest output for clipboard values (images print as their size).
#pragma once

#include <ostream>

#include "corvane/core/png.hpp"
#include "corvane/proto/types.hpp"

namespace corvane {
inline void PrintTo(const RgbaImage& i, std::ostream* os) {
  *os << "RgbaImage{" << i.width << "x" << i.height << ", " << i.pixels.size() << " bytes}";
}
inline void PrintTo(const ClipText& c, std::ostream* os) { *os << "Text{\"" << c.text << "\"}"; }
inline void PrintTo(const ClipHtml& c, std::ostream* os) { *os << "Html{\"" << c.html << "\", \"" << c.text << "\"}"; }
inline void PrintTo(const ClipImage& c, std::ostream* os) { *os << "Image{" << c.png.size() << " PNG bytes}"; }
}  // namespace corvane
