/*
 * Lower-cases text by code point with generated mapping tables. Pure ASCII takes a short path;
 * other text is first decoded in full, because the form of a sigma depends on the characters
 * around it. append_lower then handles one character at a time, reading neighbours from the
 * decoded original and not from the output.
 */
#include "docs/unicode_lower.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "corvane/proto/utf8.hpp"

namespace corvane::settings {
namespace {

struct LowerSingle {
  char32_t from;
  char32_t to;
};
struct LowerMulti {
  char32_t from;
  char32_t to[3];  // unused places are 0
};
struct CodeRange {
  char32_t first;
  char32_t last;
};

// Generated at build time from Debian's unicode-data.
#include "unicode_lower_table.inc"

constexpr char32_t CAPITAL_SIGMA = 0x3A3;
constexpr char32_t SMALL_SIGMA = 0x3C3;
constexpr char32_t FINAL_SIGMA = 0x3C2;

template <std::size_t N>
bool in_ranges(const CodeRange (&ranges)[N], char32_t c) {
  // Needs ranges sorted by `first` and not overlapping: the last range that starts at or below c
  // is then the only one that can hold it.
  const auto it = std::upper_bound(std::begin(ranges), std::end(ranges), c,
                                   [](char32_t v, const CodeRange& r) { return v < r.first; });
  return it != std::begin(ranges) && c <= std::prev(it)->last;
}

bool is_cased(char32_t c) { return c != utf8::INVALID && in_ranges(CASED, c); }
bool is_case_ignorable(char32_t c) { return c != utf8::INVALID && in_ranges(CASE_IGNORABLE, c); }

struct Char {
  char32_t code_point;  // utf8::INVALID for an ill-formed sequence
  std::string_view bytes;
};

// The first character in `chars` (walked by `step`) that is not case-ignorable is cased.
bool cased_after_ignorables(const std::vector<Char>& chars, std::size_t from, int step) {
  // The index is signed so that a backward walk can end at -1. Reaching either end of the text
  // counts as not cased.
  for (auto i = static_cast<std::ptrdiff_t>(from); i >= 0 && i < static_cast<std::ptrdiff_t>(chars.size()); i += step) {
    const char32_t c = chars[static_cast<std::size_t>(i)].code_point;
    if (!is_case_ignorable(c)) return is_cased(c);
  }
  return false;
}

void append_lower(std::string& out, const std::vector<Char>& chars, std::size_t i) {
  const Char& ch = chars[i];
  const char32_t c = ch.code_point;
  if (c == utf8::INVALID) {
    out += ch.bytes;
    return;
  }
  if (c == CAPITAL_SIGMA) {
    // In "ΟΔΟΣ" the last sigma follows a cased letter and has none after it, so it becomes 'ς'; a
    // sigma on its own has none before it and becomes 'σ'.
    const bool word_final =
        i > 0 && cased_after_ignorables(chars, i - 1, -1) && !cased_after_ignorables(chars, i + 1, 1);
    utf8::append(out, word_final ? FINAL_SIGMA : SMALL_SIGMA);
    return;
  }
  // The binary search relies on LOWER_SINGLE being sorted by `from`; LOWER_MULTI is scanned from
  // its start.
  const auto single = std::lower_bound(std::begin(LOWER_SINGLE), std::end(LOWER_SINGLE), c,
                                       [](const LowerSingle& m, char32_t v) { return m.from < v; });
  if (single != std::end(LOWER_SINGLE) && single->from == c) {
    utf8::append(out, single->to);
    return;
  }
  for (const auto& m : LOWER_MULTI) {
    if (m.from != c) continue;
    for (char32_t t : m.to)
      if (t != 0) utf8::append(out, t);
    return;
  }
  out += ch.bytes;
}

}  // namespace

std::string to_lower_unicode(std::string_view text) {
  // The cast matters where char is signed: a byte from 0x80 up would be negative there and pass as
  // ASCII.
  const bool ascii = std::all_of(text.begin(), text.end(), [](char b) { return static_cast<unsigned char>(b) < 0x80; });
  std::string out;
  out.reserve(text.size());
  if (ascii) {
    for (char b : text) out += (b >= 'A' && b <= 'Z') ? static_cast<char>(b - 'A' + 'a') : b;
    return out;
  }
  std::vector<Char> chars;
  chars.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const auto d = utf8::decode(text, pos);
    chars.push_back({d.code_point, text.substr(pos, d.length)});
    pos += d.length;
  }
  for (std::size_t i = 0; i < chars.size(); ++i) append_lower(out, chars, i);
  return out;
}

}  // namespace corvane::settings
