/*
 * Turns a path into the text of a request line's path field and back. request_path_text encodes
 * the path, then lets unfit judge the result and quotes a refused one through shown. On the
 * receiving side is_request_text has to accept the text before path_from_request_text decodes it.
 * Each platform has its own three public functions, but both share decode_with_surrogates and
 * append_surrogate, so a change to the carried form must keep those two inverse to each other.
 */
#include "services/control/request_path.hpp"

#include <cstdint>
#include <optional>

#include <fmt/format.h>

#include "corvane/proto/utf8.hpp"

namespace corvane {
namespace {

// A control character: C0 but the TAB (which the line carries inside a path), DEL, C1.
bool is_control(char32_t c) { return (c < 0x20 && c != '\t') || (c >= 0x7F && c <= 0x9F); }

// The character at `pos`, where a surrogate in UTF-8's three-byte form (ED A0..BF
// 80..BF) is taken as that surrogate instead of as malformed.
utf8::Decoded decode_with_surrogates(std::string_view text, std::size_t pos) {
  // Where char is signed, 0xED read from the text would be negative and match none of the
  // comparisons below without this cast.
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  // A sequence cut short by the end of the text falls through to the plain decoder. Example: ED B3
  // BF gives 0xD000 | 0xCC0 | 0x3F = U+DCFF, with length 3.
  if (pos + 2 < text.size() && byte(pos) == 0xED && byte(pos + 1) >= 0xA0 && byte(pos + 1) <= 0xBF &&
      byte(pos + 2) >= 0x80 && byte(pos + 2) <= 0xBF)
    return {static_cast<char32_t>(0xD000 | ((byte(pos + 1) & 0x3F) << 6) | (byte(pos + 2) & 0x3F)), 3};
  return utf8::decode(text, pos);
}

// Precondition: `s` lies in U+D800..U+DFFF, since the lead byte is fixed. U+DCFF becomes ED B3 BF.
void append_surrogate(std::string& out, char32_t s) {
  out += static_cast<char>(0xED);
  out += static_cast<char>(0x80 | ((s >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (s & 0x3F));
}

bool is_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

#ifndef _WIN32
// A byte that is not UTF-8, carried as U+DC00 + byte.
bool is_escaped_byte(char32_t c) { return c >= 0xDC80 && c <= 0xDCFF; }
#endif

// `text` (well-formed) for an error message: in double quotes, every control character
// written as an escape, every carried surrogate as U+FFFD.
std::string shown(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const utf8::Decoded d = decode_with_surrogates(text, i);
    // Line feed and carriage return are tested before is_control, which would give them the hex
    // form; TAB needs its own branch because is_control leaves it out.
    if (d.code_point == '\n') {
      out += "\\n";
    } else if (d.code_point == '\r') {
      out += "\\r";
    } else if (d.code_point == '\t') {
      out += "\\t";
    } else if (d.code_point != utf8::INVALID && is_control(d.code_point)) {
      // One escape per code point, not per byte: U+0085, stored as C2 85, is shown as \x85.
      out += fmt::format("\\x{:02X}", static_cast<std::uint32_t>(d.code_point));
    } else if (d.code_point == utf8::INVALID || is_surrogate(d.code_point)) {
      utf8::append(out, utf8::REPLACEMENT);
    } else {
      out.append(text.substr(i, d.length));
    }
    i += d.length;
  }
  return out + "\"";
}

// Why `text` cannot travel in a request line, or nothing when it can.
std::optional<std::string_view> unfit(std::string_view text) {
  // The whole text is searched for control characters before the ends are looked at, so a name
  // ending in a line feed is reported for the control character.
  for (std::size_t i = 0; i < text.size();) {
    const utf8::Decoded d = decode_with_surrogates(text, i);
    if (d.code_point != utf8::INVALID && is_control(d.code_point)) return "it holds a control character";
    i += d.length;
  }
  if (utf8::trim_end_white_space(text).size() != text.size()) return "it ends in white space";
  if (utf8::trim_start_white_space(text).size() != text.size()) return "it begins with white space";
  return std::nullopt;
}

}  // namespace

#ifndef _WIN32

Result<std::string> request_path_text(const std::filesystem::path& path) {
  const std::string& bytes = path.native();
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    // The plain decoder is needed here. If a name's own bytes ED B3 BF were taken as a carried
    // surrogate, they would be copied as they are and path_from_request_text would turn them into
    // the single byte FF.
    const utf8::Decoded d = utf8::decode(bytes, i);
    if (d.code_point == utf8::INVALID) {
      // Without the cast, byte FF as a signed char would be -1 and give U+DBFF instead of U+DCFF.
      append_surrogate(text, 0xDC00 + static_cast<std::uint8_t>(bytes[i]));
      // Moves on by one byte only, so that each malformed byte gets its own surrogate and decoding
      // restarts at the next one.
      ++i;
    } else {
      text.append(bytes, i, d.length);
      i += d.length;
    }
  }
  // The encoded form is what gets judged: a stray byte 85 is U+DC85 by now and passes, while the
  // character U+0085 is refused.
  if (auto why = unfit(text))
    return std::unexpected(Error(
        fmt::format("cannot send {}: {}, which a request to Corvane cannot carry; rename it", shown(text), *why)));
  return text;
}

bool is_request_text(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const utf8::Decoded d = decode_with_surrogates(text, i);
    // Bytes below 80 are valid UTF-8 by themselves and are not escaped, so U+DC41, say, is refused
    // rather than read as another spelling of "A".
    if (d.code_point == utf8::INVALID || (is_surrogate(d.code_point) && !is_escaped_byte(d.code_point))) return false;
    i += d.length;
  }
  return true;
}

std::filesystem::path path_from_request_text(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const utf8::Decoded d = decode_with_surrogates(text, i);
    if (is_escaped_byte(d.code_point)) {
      // Undoes the escape: U+DCFF - 0xDC00 = FF.
      bytes += static_cast<char>(d.code_point - 0xDC00);
    } else {
      bytes.append(text.substr(i, d.length));
    }
    i += d.length;
  }
  return std::filesystem::path(std::move(bytes));
}

#else

Result<std::string> request_path_text(const std::filesystem::path& path) {
  const std::wstring& wide = path.native();
  std::string text;
  text.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    const char32_t c = static_cast<char16_t>(wide[i]);
    // Only a high surrogate directly followed by a low one is a pair. A high one at the end of the
    // name, or a low one that comes first, goes to the next branch.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
      utf8::append(text, 0x10000 + ((c - 0xD800) << 10) + (static_cast<char16_t>(wide[i + 1]) - 0xDC00));
      ++i;
    } else if (is_surrogate(c)) {
      append_surrogate(text, c);
    } else {
      utf8::append(text, c);
    }
  }
  if (auto why = unfit(text))
    return std::unexpected(Error(
        fmt::format("cannot send {}: {}, which a request to Corvane cannot carry; rename it", shown(text), *why)));
  return text;
}

bool is_request_text(std::string_view text) {
  bool after_high = false;  // a pair would be a character, written in four bytes
  for (std::size_t i = 0; i < text.size();) {
    const utf8::Decoded d = decode_with_surrogates(text, i);
    if (d.code_point == utf8::INVALID) return false;
    // path_from_request_text would write the two halves side by side and so join them into one
    // character, a second spelling of a name that request_path_text writes with four bytes.
    if (after_high && d.code_point >= 0xDC00 && d.code_point <= 0xDFFF) return false;
    after_high = d.code_point >= 0xD800 && d.code_point <= 0xDBFF;
    i += d.length;
  }
  return true;
}

std::filesystem::path path_from_request_text(std::string_view text) {
  std::wstring wide;
  wide.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const utf8::Decoded d = decode_with_surrogates(text, i);
    // Callers pass checked text; malformed input would come out as U+FFFD and so name a different
    // file.
    const char32_t c = d.code_point == utf8::INVALID ? utf8::REPLACEMENT : d.code_point;
    if (c >= 0x10000) {
      // U+1F600 less 0x10000 is 0xF600: its upper bits 0x3D give D83D and its lower ten bits 0x200
      // give DE00.
      wide += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
      wide += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      // A carried surrogate lands here too and becomes the single unpaired unit it was in the
      // name.
      wide += static_cast<wchar_t>(c);
    }
    i += d.length;
  }
  return std::filesystem::path(std::move(wide));
}

#endif

}  // namespace corvane
