/*
 * Tells which extra face covers a character, by searching range tables, and hands out the font
 * bytes of a face. Coverage lookups never touch the packed data, so they cost no inflation. The
 * first extra_face_data call for a face runs packed_of and inflate; later calls return a view of
 * the same kept buffer.
 */
#include "gui/extra_faces.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "gui/embedded.hpp"

namespace corvane::settings {
namespace {

#include "extra_bold_ranges.inc"
#include "extra_cjk_ranges.inc"
#include "extra_emoji_ranges.inc"
#include "extra_sans_ranges.inc"

std::span<const char32_t> ranges_of(ExtraFace face) {
  switch (face) {
    case ExtraFace::Bold:
      return extra_bold_ranges;
    case ExtraFace::Sans:
      return extra_sans_ranges;
    case ExtraFace::Cjk:
      return extra_cjk_ranges;
    case ExtraFace::Emoji:
      return extra_emoji_ranges;
  }
  return {};
}

std::span<const std::uint8_t> packed_of(ExtraFace face) {
  switch (face) {
    case ExtraFace::Bold:
      return embedded_bytes(corvane_font_extra_bold, corvane_font_extra_bold_end);
    case ExtraFace::Sans:
      return embedded_bytes(corvane_font_extra_sans, corvane_font_extra_sans_end);
    case ExtraFace::Cjk:
      return embedded_bytes(corvane_font_extra_cjk, corvane_font_extra_cjk_end);
    case ExtraFace::Emoji:
      return embedded_bytes(corvane_font_extra_emoji, corvane_font_extra_emoji_end);
  }
  return {};
}

// The packed form: the size as 4 bytes little-endian, then the zlib stream.
std::vector<std::uint8_t> inflate(std::span<const std::uint8_t> packed) {
  if (packed.size() < 4) return {};
  // Bytes 00 10 00 00 give 4096. The top byte is widened before its shift, which could overflow a
  // signed int.
  const uLongf size = packed[0] | (packed[1] << 8) | (packed[2] << 16) | (static_cast<uLongf>(packed[3]) << 24);
  std::vector<std::uint8_t> out(size);
  uLongf written = size;
  // A stream that ends short of the stated size counts as a failure too, so no partial font gets
  // out.
  if (uncompress(out.data(), &written, packed.data() + 4, static_cast<uLong>(packed.size() - 4)) != Z_OK ||
      written != size)
    return {};
  return out;
}

struct Inflated {
  std::once_flag once;
  std::vector<std::uint8_t> data;
};
Inflated inflated[std::size(EXTRA_FACES)];

}  // namespace

bool extra_face_has(ExtraFace face, char32_t c) {
  const std::span<const char32_t> r = ranges_of(face);
  // The pairs are sorted: the first pair whose end is at or after c.
  std::size_t lo = 0, hi = r.size() / 2;
  // With pairs 10-20 and 30-40, c = 25 passes over the first and stops at the second, whose start
  // 30 is beyond 25: not covered.
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    if (r[2 * mid + 1] < c)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo < r.size() / 2 && r[2 * lo] <= c;
}

bool any_extra_face_has(char32_t c) {
  return std::ranges::any_of(EXTRA_FACES, [c](ExtraFace f) { return extra_face_has(f, c); });
}

std::span<const std::uint8_t> extra_face_data(ExtraFace face) {
  Inflated& slot = inflated[static_cast<std::size_t>(face)];
  // An empty result also completes the once_flag, so a face that failed to inflate stays empty and
  // is not tried again.
  std::call_once(slot.once, [&] { slot.data = inflate(packed_of(face)); });
  return slot.data;
}

}  // namespace corvane::settings
