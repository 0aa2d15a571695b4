/*
 * Makes text fit for one log line by decoding it as UTF-8 and writing control characters as
 * visible escapes, with invalid input shown as the replacement character.
 */
#include "corvane/core/log_text.hpp"

#include <algorithm>
#include <cstdio>

#include "corvane/proto/utf8.hpp"

namespace corvane {

namespace {

std::string escaped(std::string_view text, std::size_t max_bytes, bool quotes) {
  std::string out;
  out.reserve(std::min(text.size(), max_bytes) + 8);
  for (std::size_t pos = 0; pos < text.size();) {
    const auto [c, length] = utf8::decode(text, pos);
    std::string piece;
    if (c == U'\n') {
      piece = "\\n";
    } else if (c == U'\r') {
      piece = "\\r";
    } else if (c == U'\t') {
      piece = "\\t";
    } else if (quotes && c == U'\'') {
      piece = "\\'";
    } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
      char escape[16];
      std::snprintf(escape, sizeof escape, "\\u{%x}", static_cast<unsigned>(c));
      piece = escape;
    } else {
      utf8::append(piece, c == utf8::INVALID ? utf8::REPLACEMENT : c);
    }
    // A piece goes in whole or not at all, so the cut never splits an escape or a character. The
    // ellipsis comes on top of max_bytes: with a limit of 4, "abcdef" gives "abcd" and then the
    // ellipsis.
    if (out.size() + piece.size() > max_bytes) {
      out += "\u2026";
      break;
    }
    out += piece;
    pos += length;
  }
  return out;
}

}  // namespace

std::string loggable(std::string_view text, std::size_t max_bytes) { return escaped(text, max_bytes, false); }

std::string loggable_quoted(std::string_view text, std::size_t max_bytes) { return escaped(text, max_bytes, true); }

}  // namespace corvane
