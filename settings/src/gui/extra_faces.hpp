// The faces that supply glyphs beyond the built-in ranges (Latin, Greek, Cyrillic and
// the program's symbols), baked into the atlas only once a text needs them:
//   Bold   DejaVu Sans Bold's Armenian, Hebrew, Arabic and Georgian, for the strong
//          faces only (the others skip it)
//   Sans   DejaVu Sans whole: further scripts (Hebrew, Arabic, Armenian, Georgian...)
//   Cjk    Droid Sans Fallback: Chinese, Japanese kana, Korean Hangul
//   Emoji  Symbola's symbols and emoji, in one colour
// They are linked in compressed and inflated on first use (the program then keeps
// them); their coverage is known without inflating them.
#pragma once

#include <cstdint>
#include <span>

namespace corvane::settings {

// In the order a font takes its glyphs from them: the first that has one.
enum class ExtraFace { Bold, Sans, Cjk, Emoji };
inline constexpr ExtraFace EXTRA_FACES[] = {ExtraFace::Bold, ExtraFace::Sans, ExtraFace::Cjk, ExtraFace::Emoji};

// Whether `face` draws `c`.
bool extra_face_has(ExtraFace face, char32_t c);
// Whether any extra face draws `c`.
bool any_extra_face_has(char32_t c);

// The face's font file, inflated on the first call (any thread); empty when it
// cannot be inflated.
std::span<const std::uint8_t> extra_face_data(ExtraFace face);

}  // namespace corvane::settings
