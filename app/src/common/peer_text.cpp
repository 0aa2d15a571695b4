/*
 * Rewrites peer text one code point at a time, choosing for each a replacement character, an
 * escape or its original bytes.
 */
#include "common/peer_text.hpp"

#include <fmt/format.h>

#include "corvane/proto/utf8.hpp"

namespace corvane {

std::string escape_peer_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const auto d = utf8::decode(text, pos);
    const char32_t c = d.code_point;
    if (c == utf8::INVALID) {
      utf8::append(out, utf8::REPLACEMENT);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
      out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
    } else {
      out.append(text.substr(pos, d.length));
    }
    // Advances by the bytes decoded, not by the length of what was written.
    pos += d.length;
  }
  return out;
}

}  // namespace corvane
