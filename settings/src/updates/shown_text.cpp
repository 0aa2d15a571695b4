/*
 * Cleans and cuts text one code point at a time in a single walk, which treats line feeds as
 * control characters for one_line and keeps and counts them for bounded_lines. The release list is
 * built from both, with each entry's index leading back to the full release.
 */
#include "updates/shown_text.hpp"

#include "corvane/proto/utf8.hpp"

namespace corvane::settings {
namespace {

// Added on top of the byte limit: its 3 bytes can make a text cut at 400 bytes 403 long.
constexpr std::string_view ELLIPSIS = "\u2026";

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// The common walk: `keep_lines` keeps line feeds and counts them against `max_lines`.
std::string bounded(std::string_view text, std::size_t max_bytes, bool keep_lines, std::size_t max_lines) {
  std::string out;
  std::size_t lines = 1;
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8::Decoded d = utf8::decode(text, pos);
    std::string piece;
    // Only a carriage return directly before a line feed is dropped; a lone one becomes a space
    // below.
    if (keep_lines && d.code_point == U'\r' && pos + 1 < text.size() && text[pos + 1] == '\n') {
      pos += d.length;  // the line feed comes next
      continue;
    }
    if (keep_lines && d.code_point == U'\n') {
      // `lines` counts the line being filled, so with a limit of 2, "a\nb\nc" ends as "a\nb…".
      if (lines == max_lines) {
        out += ELLIPSIS;
        return out;
      }
      ++lines;
      piece = "\n";
    } else if (d.code_point == utf8::INVALID) {
      utf8::append(piece, utf8::REPLACEMENT);
    } else if (is_control(d.code_point)) {
      piece = " ";
    } else {
      piece = text.substr(pos, d.length);
    }
    // The limit applies to the output and to whole pieces, so a character is never split, and a
    // text of exactly max_bytes gets no ellipsis.
    if (out.size() + piece.size() > max_bytes) {
      out += ELLIPSIS;
      return out;
    }
    out += piece;
    pos += d.length;
  }
  return out;
}

}  // namespace

std::string one_line(std::string_view text, std::size_t max_bytes) { return bounded(text, max_bytes, false, 1); }

std::string bounded_lines(std::string_view text, std::size_t max_bytes, std::size_t max_lines) {
  return bounded(text, max_bytes, true, max_lines);
}

std::vector<ShownRelease> shown_releases(const std::vector<Release>& releases) {
  std::vector<ShownRelease> out;
  for (std::size_t i = 0; i < releases.size() && i < SHOWN_RELEASES; ++i) {
    const Release& r = releases[i];
    out.push_back({i, one_line(r.version, SHOWN_VERSION_BYTES), one_line(r.released, SHOWN_VERSION_BYTES),
                   bounded_lines(r.notes, SHOWN_NOTES_BYTES, SHOWN_NOTES_LINES)});
  }
  return out;
}

}  // namespace corvane::settings
