// Short gtest output for clipboard values (images print as their size).
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "corvane/core/png.hpp"
#include "corvane/platform/error.hpp"
#include "corvane/proto/types.hpp"

namespace corvane {
// gtest finds these overloads by argument-dependent lookup, so they must stay in the namespace of
// the types they print. Printing the size keeps a failed comparison from dumping every pixel.
inline void PrintTo(const RgbaImage& i, std::ostream* os) {
  *os << "RgbaImage{" << i.width << "x" << i.height << ", " << i.pixels.size() << " bytes}";
}
inline void PrintTo(const ClipText& c, std::ostream* os) { *os << "Text{\"" << c.text << "\"}"; }
inline void PrintTo(const ClipHtml& c, std::ostream* os) { *os << "Html{\"" << c.html << "\", \"" << c.text << "\"}"; }
inline void PrintTo(const ClipImage& c, std::ostream* os) { *os << "Image{" << c.png.size() << " PNG bytes}"; }
// Lookup reaches this overload through the optional's template argument, RgbaImage.
inline void PrintTo(const std::optional<RgbaImage>& i, std::ostream* os) {
  if (i)
    PrintTo(*i, os);
  else
    *os << "nothing";
}
// Three outcomes are kept apart: a failed read, a read that found no text, and the text in quotes,
// so that an empty string shows as "" and not as nothing.
inline void PrintTo(const PlatformResult<std::optional<std::string>>& r, std::ostream* os) {
  if (!r)
    *os << "error{" << r.error().display() << "}";
  else if (*r)
    *os << "\"" << **r << "\"";
  else
    *os << "nothing";
}
inline void PrintTo(const PlatformResult<std::optional<RgbaImage>>& r, std::ostream* os) {
  if (!r)
    *os << "error{" << r.error().display() << "}";
  else
    PrintTo(*r, os);
}

// Successful reads, for comparisons.
inline PlatformResult<std::optional<std::string>> read_as(std::optional<std::string> text) { return text; }
// The argument's type selects the overload, so a test passes a string or an image optional, not a
// bare nullopt.
inline PlatformResult<std::optional<RgbaImage>> read_as(std::optional<RgbaImage> image) { return image; }
// A success without a value, which differs from an error.
inline PlatformResult<std::optional<std::string>> no_text() { return std::optional<std::string>(); }
inline PlatformResult<std::optional<RgbaImage>> no_image() { return std::optional<RgbaImage>(); }
}  // namespace corvane
