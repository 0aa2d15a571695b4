/*
 * Converts clipboard text between Latin-1 and UTF-8. One direction is plain bit arithmetic; the
 * other runs through iconv in pieces of up to 4096 output bytes and puts '?' for what it cannot
 * convert, so neither reports a conversion error.
 */
#include "x11/x11_clipboard_text.hpp"

#include <iconv.h>

#include <cerrno>

namespace corvane::x11 {

std::string latin1_to_utf8(std::string_view latin1) {
  std::string out;
  out.reserve(latin1.size() + latin1.size() / 8);
  for (const char ch : latin1) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      // Latin-1 codes equal the Unicode code points, so two bytes suffice: 0xE9 becomes 0xC3 0xA9.
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::string utf8_to_latin1(std::string_view utf8) {
  iconv_t cd = iconv_open("ISO-8859-1//TRANSLIT", "UTF-8");
  std::string out;
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    // No converter: ASCII passes, everything else is unknown.
    for (const char ch : utf8) {
      // Continuation bytes add nothing, so a well-formed character of several bytes gives one '?'.
      if (static_cast<unsigned char>(ch) < 0x80)
        out.push_back(ch);
      else if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80)
        out.push_back('?');
    }
    return out;
  }
  char* in = const_cast<char*>(utf8.data());
  std::size_t in_left = utf8.size();
  char buf[4096];
  while (in_left > 0) {
    char* o = buf;
    std::size_t o_left = sizeof buf;
    const std::size_t r = iconv(cd, &in, &in_left, &o, &o_left);
    out.append(buf, static_cast<std::size_t>(o - buf));
    if (r != static_cast<std::size_t>(-1)) continue;
    // The buffer is full: iconv has advanced the input, so the next round resumes there.
    if (errno == E2BIG) continue;
    // A malformed or truncated sequence: one byte of it becomes '?'.
    out.push_back('?');
    ++in;
    --in_left;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  return out;
}

}  // namespace corvane::x11
