/*
 * Reads JSON on demand, moving the index i_ forward over the text s_ as the caller asks for a
 * string, a boolean, an i32, a key or an element. A value method skips whitespace, looks at the
 * first byte, then consumes the value or lets invalid_type describe what stands there instead. A
 * container is walked with open_container, then next_key or next_element with a `first` flag that
 * starts true, then close_container, which restores depth_. Errors get their line and column from
 * i_, so how far a method has advanced when it fails decides the position reported.
 */
#include "corvane/core/json_reader.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>

#include "corvane/core/value_text.hpp"
#include "corvane/proto/utf8.hpp"

namespace corvane::json {
namespace {

// Takes an int so that the 0 from peek_or_null at the end of the text counts as no digit.
bool is_digit(int c) { return c >= '0' && c <= '9'; }

int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The longest part of a wrong-typed string that an error text repeats, in bytes.
constexpr std::size_t QUOTED_STRING_BYTES = 64;

// A string value as an error text shows it: quoted, and only its start when it is long
// (a feed may hold megabytes in one string).
std::string quoted_start(std::string_view text) {
  if (text.size() <= QUOTED_STRING_BYTES) return debug_quoted(text);
  std::size_t cut = 0;
  while (cut < text.size()) {
    // Moves by whole code points so that the cut never splits a character. With 63 ASCII bytes and
    // then a two-byte character, next would be 65, so the cut stays at 63.
    const std::size_t next = cut + utf8::decode(text, cut).length;
    if (next > QUOTED_STRING_BYTES) break;
    cut = next;
  }
  return debug_quoted(text.substr(0, cut)) + "\u2026";
}

}  // namespace

// A number as read: an integer when it has neither fraction nor exponent and fits 64
// bits (the sign says which), else a float.
struct Reader::Number {
  // Tells which one of the three value fields holds the number; the others stay zero.
  enum class Kind { Unsigned, Signed, Float } kind = Kind::Unsigned;
  std::uint64_t unsigned_value = 0;
  std::int64_t signed_value = 0;
  double float_value = 0;

  // What it is, for "invalid type: {}, expected {}". "-0" is the float negative zero
  // there, as in the reader these texts are modelled on; it is the integer 0 for i32().
  std::string describe() const {
    switch (kind) {
      case Kind::Unsigned:
        return fmt::format("integer `{}`", unsigned_value);
      case Kind::Signed:
        if (signed_value == 0) return fmt::format("floating point `{}`", float_text(-0.0));
        return fmt::format("integer `{}`", signed_value);
      case Kind::Float:
        break;
    }
    return fmt::format("floating point `{}`", float_text(float_value));
  }
};

std::string Error::located() const { return fmt::format("{} at line {} column {}", message, line, column); }

// ---- positions ------------------------------------------------------------------------
Error Reader::at(std::size_t index, std::string message) const {
  Error e{std::move(message), true, 1, 0};
  for (std::size_t k = 0; k < index; ++k) {
    if (s_[k] == '\n') {
      ++e.line;
      e.column = 0;
    } else {
      ++e.column;
    }
  }
  return e;
}

// At the byte looked at but not consumed.
std::unexpected<Error> Reader::peek_error(std::string message) const {
  // The extra byte makes the column point at the offending character: with i_ at 0 the error is at
  // column 1. At the end of the text there is no such byte, so the position is capped at the size.
  return std::unexpected(at(std::min(s_.size(), i_ + 1), std::move(message)));
}

// Places an error that has no position yet where the reader stands now.
Error Reader::placed(Error e) const { return e.placed ? std::move(e) : at(i_, std::move(e.message)); }

// ---- bytes ----------------------------------------------------------------------------
std::optional<unsigned char> Reader::peek_after_space() {
  while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\t' || s_[i_] == '\r')) ++i_;
  return peek();
}

std::optional<unsigned char> Reader::peek() const {
  if (i_ >= s_.size()) return std::nullopt;
  return static_cast<unsigned char>(s_[i_]);
}

// Gives 0 both at the end and for a NUL byte, so code that must tell them apart tests i_ or calls
// peek().
int Reader::peek_or_null() const { return i_ < s_.size() ? static_cast<unsigned char>(s_[i_]) : 0; }

// ---- strings --------------------------------------------------------------------------
// A string whose opening quote was consumed; escapes decoded, UTF-8 checked.
Read<std::string> Reader::string_body() {
  std::string out;
  // Start of the run of plain bytes not yet copied to out. A run is appended in one piece when a
  // quote or a backslash ends it.
  std::size_t start = i_;
  for (;;) {
    while (i_ < s_.size()) {
      const auto c = static_cast<unsigned char>(s_[i_]);
      if (c == '"' || c == '\\' || c < 0x20) break;
      ++i_;
    }
    if (i_ == s_.size()) return error("EOF while parsing a string");
    const auto c = static_cast<unsigned char>(s_[i_]);
    if (c == '"') {
      out.append(s_.substr(start, i_ - start));
      ++i_;
      // Checked once over the decoded result, after the closing quote is consumed, so this error
      // is placed behind the string and not at the bad byte.
      if (!utf8::is_valid(out)) return error("invalid unicode code point");
      return out;
    }
    if (c == '\\') {
      out.append(s_.substr(start, i_ - start));
      ++i_;
      if (auto escaped = escape(out); !escaped) return std::unexpected(escaped.error());
      // The escape wrote its own result to out, so the next run begins after it.
      start = i_;
      continue;
    }
    // Consumed first so that the reported position includes the control character.
    ++i_;
    return error("control character (\\u0000-\\u001F) found while parsing a string");
  }
}

// Expects i_ just past the backslash, and appends the decoded character to out.
Read<void> Reader::escape(std::string& out) {
  if (i_ == s_.size()) return error("EOF while parsing a string");
  // The one-letter escapes and what they stand for.
  constexpr std::string_view LETTERS = "\"\\/bfnrt";
  // Must keep the order of LETTERS, since one index serves both: 'n' is at index 5, and so is the
  // line feed.
  constexpr std::string_view MEANINGS = "\"\\/\b\f\n\r\t";
  const char c = s_[i_++];
  if (const auto k = LETTERS.find(c); k != std::string_view::npos) {
    out += MEANINGS[k];
    return {};
  }
  if (c != 'u') return error("invalid escape");
  auto first = hex4();
  if (!first) return std::unexpected(first.error());
  char32_t cp = *first;
  // A low surrogate has no meaning without a high one before it.
  if (cp >= 0xDC00 && cp <= 0xDFFF) return error("lone leading surrogate in hex escape");
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    for (char want : {'\\', 'u'}) {
      if (i_ == s_.size()) return error("EOF while parsing a string");
      const bool ok = s_[i_] == want;
      ++i_;
      if (!ok) return error("unexpected end of hex escape");
    }
    auto second = hex4();
    if (!second) return std::unexpected(second.error());
    if (*second < 0xDC00 || *second > 0xDFFF) return error("lone leading surrogate in hex escape");
    cp = (((cp - 0xD800) << 10) | (*second - 0xDC00)) + 0x10000;
  }
  utf8::append(out, cp);
  return {};
}

Read<char32_t> Reader::hex4() {
  if (i_ + 4 > s_.size()) {
    i_ = s_.size();
    return error("EOF while parsing a string");
  }
  char32_t n = 0;
  for (int k = 0; k < 4; ++k) {
    const int v = hex_value(static_cast<unsigned char>(s_[i_]));
    ++i_;
    if (v < 0) return error("invalid escape");
    n = (n << 4) | static_cast<char32_t>(v);
  }
  return n;
}

// ---- literals and numbers -------------------------------------------------------------
// The rest of a literal whose first byte was consumed.
Read<void> Reader::ident(std::string_view rest) {
  // Consumes the byte that does not match as well, so the error position includes it. What follows
  // the literal is not looked at: after "nullx" the x is left for the next read.
  for (char want : rest) {
    if (i_ == s_.size()) return error("EOF while parsing a value");
    const bool ok = s_[i_] == want;
    ++i_;
    if (!ok) return error("expected ident");
  }
  return {};
}

// A number (after its "-", which `positive` false says was consumed), read as the
// JSON grammar allows.
Read<Reader::Number> Reader::number(bool positive) {
  // Steps back over the consumed "-" so that the text handed to the conversions below has its
  // sign.
  const std::size_t start = positive ? i_ : i_ - 1;
  if (i_ == s_.size()) return error("EOF while parsing a value");
  const int first = static_cast<unsigned char>(s_[i_++]);
  if (first == '0') {
    // A leading zero must stand alone: "0" and "0.5" pass, "01" does not.
    if (is_digit(peek_or_null())) return peek_error("invalid number");
  } else if (is_digit(first)) {
    while (is_digit(peek_or_null())) ++i_;
  } else {
    return error("invalid number");
  }
  bool integer = true;
  if (peek_or_null() == '.') {
    integer = false;
    ++i_;
    // The grammar wants a digit after the point, so "1." fails, with a different message when the
    // text ends there.
    if (!is_digit(peek_or_null()))
      return peek() ? peek_error("invalid number") : peek_error("EOF while parsing a value");
    while (is_digit(peek_or_null())) ++i_;
  }
  if (peek_or_null() == 'e' || peek_or_null() == 'E') {
    integer = false;
    ++i_;
    if (peek_or_null() == '+' || peek_or_null() == '-') ++i_;
    if (i_ == s_.size()) return error("EOF while parsing a value");
    const int d = static_cast<unsigned char>(s_[i_++]);
    if (!is_digit(d)) return error("invalid number");
    while (is_digit(peek_or_null())) ++i_;
  }
  const std::string text(s_.substr(start, i_ - start));
  if (integer) {
    // The conversions report overflow only by setting errno and never clear it. On overflow the
    // number falls through to the float below: 18446744073709551615 is still Unsigned, one more
    // becomes a Float.
    errno = 0;
    if (positive) {
      const unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
      if (errno == 0) return Number{Number::Kind::Unsigned, v};
    } else {
      const long long v = std::strtoll(text.c_str(), nullptr, 10);
      if (errno == 0) return Number{Number::Kind::Signed, 0, v};
    }
  }
  const double v = std::strtod(text.c_str(), nullptr);
  // Only overflow is refused, as for 1e400; a value too small for a double is accepted as strtod
  // returns it.
  if (std::isinf(v)) return error("number out of range");
  return Number{Number::Kind::Float, 0, 0, v};
}

// ---- values ---------------------------------------------------------------------------
Read<std::string> Reader::string() {
  const auto c = peek_after_space();
  if (!c) return peek_error("EOF while parsing a value");
  if (*c != '"') return invalid_type("a string");
  ++i_;
  return string_body();
}

Read<bool> Reader::boolean() {
  const auto c = peek_after_space();
  if (!c) return peek_error("EOF while parsing a value");
  if (*c != 't' && *c != 'f') return invalid_type("a boolean");
  ++i_;
  // c is a copy of the first byte, so it still tells true from false after i_ has moved on.
  if (auto rest = ident(*c == 't' ? "rue" : "alse"); !rest) return std::unexpected(rest.error());
  return *c == 't';
}

Read<std::int32_t> Reader::i32() {
  const auto c = peek_after_space();
  if (!c) return peek_error("EOF while parsing a value");
  if (*c != '-' && !is_digit(*c)) return invalid_type("i32");
  if (*c == '-') ++i_;
  auto n = number(*c != '-');
  if (!n) return std::unexpected(n.error());
  constexpr auto lo = std::numeric_limits<std::int32_t>::min();
  constexpr auto hi = std::numeric_limits<std::int32_t>::max();
  switch (n->kind) {
    case Number::Kind::Unsigned:
      // Compared as 64 bits before narrowing, so 3000000000 is refused and not wrapped.
      if (n->unsigned_value <= static_cast<std::uint64_t>(hi)) return static_cast<std::int32_t>(n->unsigned_value);
      return error(fmt::format("invalid value: integer `{}`, expected i32", n->unsigned_value));
    case Number::Kind::Signed:
      // A Signed number was read after a "-" and cannot be above zero, so the lower bound is
      // enough.
      if (n->signed_value >= lo) return static_cast<std::int32_t>(n->signed_value);
      return error(fmt::format("invalid value: integer `{}`, expected i32", n->signed_value));
    case Number::Kind::Float:
      break;
  }
  // Numbers with a fraction or exponent end here even when whole, such as 1.0, and so do integers
  // too large for 64 bits.
  return error(fmt::format("invalid type: {}, expected i32", n->describe()));
}

// With FromTop the containers already open count toward the limit; otherwise each skipped value
// starts again at zero.
Read<void> Reader::skip() { return skip_value(nesting_ == Nesting::FromTop ? depth_ : 0); }

// Expects i_ on the first byte of the value, with whitespace already skipped. A scalar is read to
// its end, so a malformed one reports its own syntax error and not a type error: "trx" gives
// "expected ident". An array or object is named from its bracket alone, which stays unconsumed.
std::unexpected<Error> Reader::invalid_type(std::string_view expected) {
  std::string what;
  const int c = peek_or_null();
  // Returns the error through `failed`, because a lambda cannot return from the enclosing
  // function.
  auto literal = [&](std::string_view rest, const char* name) -> std::optional<Error> {
    ++i_;
    if (auto r = ident(rest); !r) return r.error();
    what = name;
    return std::nullopt;
  };
  std::optional<Error> failed;
  switch (c) {
    case 'n':
      failed = literal("ull", "null");
      break;
    case 't':
      failed = literal("rue", "boolean `true`");
      break;
    case 'f':
      failed = literal("alse", "boolean `false`");
      break;
    case '"': {
      ++i_;
      auto s = string_body();
      if (!s) return std::unexpected(s.error());
      what = "string " + quoted_start(*s);
      break;
    }
    case '[':
      what = "sequence";
      break;
    case '{':
      what = "map";
      break;
    default:
      if (c == '-' || is_digit(c)) {
        if (c == '-') ++i_;
        auto n = number(c != '-');
        if (!n) return std::unexpected(n.error());
        what = n->describe();
        break;
      }
      return peek_error("expected value");
  }
  if (failed) return std::unexpected(*failed);
  // The position is i_, which is behind a scalar but before the bracket of a container.
  return std::unexpected(placed(Error{fmt::format("invalid type: {}, expected {}", what, expected)}));
}

// `depth`: the enclosing arrays and objects that count toward MAX_DEPTH.
Read<void> Reader::skip_value(int depth) {
  const auto c = peek_after_space();
  if (!c) return peek_error("EOF while parsing a value");
  switch (*c) {
    case 'n':
      ++i_;
      return ident("ull");
    case 't':
      ++i_;
      return ident("rue");
    case 'f':
      ++i_;
      return ident("alse");
    case '"': {
      ++i_;
      // Decoded in full although the result is dropped, so bad escapes and invalid UTF-8 are
      // errors in skipped values too.
      auto s = string_body();
      if (!s) return std::unexpected(s.error());
      return {};
    }
    case '[':
    case '{': {
      // Tested before going deeper, which bounds the recursion. At a depth of MAX_DEPTH - 1 one
      // more container is accepted, and a container inside it is refused.
      if (depth >= MAX_DEPTH) return peek_error("recursion limit exceeded");
      const bool object = *c == '{';
      const unsigned char close = object ? '}' : ']';
      ++i_;
      auto next = peek_after_space();
      // An empty optional equals no character, so at the end of the text this test fails and the
      // loop reports the error.
      if (next == close) {
        ++i_;
        return {};
      }
      for (;;) {
        if (object) {
          if (!next) return peek_error("EOF while parsing a value");
          if (*next != '"') return peek_error("key must be a string");
          ++i_;
          if (auto key = string_body(); !key) return std::unexpected(key.error());
          if (auto separator = colon(); !separator) return separator;
        }
        // For an array this call also catches a missing element: in "[1,]" it meets the "]" and
        // reports "expected value".
        if (auto v = skip_value(depth + 1); !v) return v;
        next = peek_after_space();
        if (!next) return peek_error(object ? "EOF while parsing an object" : "EOF while parsing a list");
        if (*next == close) {
          ++i_;
          return {};
        }
        if (*next != ',') return peek_error(object ? "expected `,` or `}`" : "expected `,` or `]`");
        ++i_;
        // In an object this is the start of the next key, so "{\"a\":1,}" fails above with "key
        // must be a string".
        next = peek_after_space();
      }
    }
    default:
      if (*c == '-' || is_digit(*c)) {
        if (*c == '-') ++i_;
        auto n = number(*c != '-');
        if (!n) return std::unexpected(n.error());
        return {};
      }
      return peek_error("expected value");
  }
}

// ---- objects and arrays ---------------------------------------------------------------
Read<void> Reader::colon() {
  const auto c = peek_after_space();
  if (!c) return peek_error("EOF while parsing an object");
  if (*c != ':') return peek_error("expected `:`");
  ++i_;
  return {};
}

Read<void> Reader::open_container(unsigned char open, std::string_view expected) {
  const auto c = peek_after_space();
  if (!c) return peek_error("EOF while parsing a value");
  if (*c != open) return invalid_type(expected);
  // Refused before the bracket is consumed, so the position is that of the bracket.
  if (nesting_ == Nesting::FromTop && depth_ >= MAX_DEPTH) return peek_error("recursion limit exceeded");
  ++i_;
  // Raised only on success, so each successful open needs one close_container, and a failed open
  // needs none.
  ++depth_;
  return {};
}

// The content's error, placed once the end has been looked for, else the end's.
Read<void> Reader::close_container(Read<void> content, unsigned char close) {
  // The end comes first because it moves i_: for "{}" and content that failed without a position,
  // the error lands at column 2, behind the brace. A content error wins over one from the end, and
  // one already placed keeps its position.
  auto end = close == '}' ? end_object() : end_list();
  --depth_;
  if (!content) return std::unexpected(placed(std::move(content.error())));
  return end;
}

// Past the "," before an object's key or an array's element (none before the first): the
// first character of what follows, or nothing at the closing `close` (left unconsumed).
Read<std::optional<unsigned char>> Reader::next_member(bool& first, char close, const char* unclosed) {
  auto c = peek_after_space();
  if (!c) return peek_error(fmt::format("EOF while parsing {}", unclosed));
  // Tested before the comma, so an empty container and a finished one end in the same way.
  if (*c == close) return std::nullopt;
  // A comma directly after the opening bracket is not consumed here. It is returned as the first
  // character of the member, and the code that reads the key or element rejects it.
  if (*c == ',' && !first) {
    ++i_;
    c = peek_after_space();
  } else if (first) {
    first = false;
  } else {
    return peek_error(fmt::format("expected `,` or `{}`", close));
  }
  if (!c) return peek_error("EOF while parsing a value");
  // A comma was just consumed, so the closing character means that nothing followed it, as in
  // "[1,]".
  if (*c == close) return peek_error("trailing comma");
  return c;
}

// The next key of an object, or nothing at its closing "}" (left unconsumed).
Read<std::optional<std::string>> Reader::next_key(bool& first) {
  // On success the ":" is still unread, so colon() has to come before the value.
  const auto c = next_member(first, '}', "an object");
  if (!c) return std::unexpected(c.error());
  // The outer result carries an error, the inner optional the end of the object.
  if (!*c) return std::nullopt;
  if (**c != '"') return peek_error("key must be a string");
  ++i_;
  auto key = string_body();
  if (!key) return std::unexpected(key.error());
  return std::optional<std::string>(std::move(*key));
}

// Whether an element follows, or false at the array's closing "]" (left unconsumed).
Read<bool> Reader::next_element(bool& first) {
  const auto c = next_member(first, ']', "a list");
  if (!c) return std::unexpected(c.error());
  return c->has_value();
}

// Accepts only the closing brace, so members the caller left unread become an error here.
Read<void> Reader::end_object() {
  const auto c = peek_after_space();
  if (!c) return peek_error("EOF while parsing an object");
  if (*c == '}') {
    ++i_;
    return {};
  }
  if (*c == ',') return peek_error("trailing comma");
  return peek_error("trailing characters");
}

Read<void> Reader::end_list() {
  const auto c = peek_after_space();
  if (!c) return peek_error("EOF while parsing a list");
  if (*c == ']') {
    ++i_;
    return {};
  }
  if (*c == ',') {
    ++i_;
    const auto after = peek_after_space();
    // Looks past the comma to tell "[1,]" from an array with more elements than the caller read;
    // end_object calls any comma a trailing one.
    return peek_error(after == ']' ? "trailing comma" : "trailing characters");
  }
  return peek_error("trailing characters");
}

}  // namespace corvane::json
