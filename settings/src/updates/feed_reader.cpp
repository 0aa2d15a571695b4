#include "updates/feed_reader.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "corvane/core/value_text.hpp"
#include "corvane/proto/utf8.hpp"

namespace corvane::settings::feed_reader {
namespace {

// An error text, with the position it was found at once it has one.
struct ReadError {
  std::string message;
  bool placed = false;
  std::size_t line = 0;
  std::size_t column = 0;
};

template <typename T>
using Read = std::expected<T, ReadError>;

// Deepest nesting accepted inside values that are skipped.
constexpr int MAX_SKIP_DEPTH = 128;

// What a value of the wrong type turned out to be, for "invalid type: {}, expected {}".
using Unexpected = std::string;

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// The longest part of a wrong-typed string that an error text repeats, in bytes.
constexpr std::size_t QUOTED_STRING_BYTES = 64;

// A string value as an error text shows it: quoted, and only its start when it is long
// (a feed may hold megabytes in one string).
std::string quoted_start(std::string_view text) {
  if (text.size() <= QUOTED_STRING_BYTES) return debug_quoted(text);
  std::size_t cut = 0;
  while (cut < text.size()) {
    const std::size_t next = cut + utf8::decode(text, cut).length;
    if (next > QUOTED_STRING_BYTES) break;
    cut = next;
  }
  return debug_quoted(text.substr(0, cut)) + "\u2026";
}

int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) {}

  Read<Release> release_document() {
    return document([this] { return release(); });
  }
  Read<Releases> releases_document() {
    return document([this] { return releases(); });
  }

 private:
  std::string_view s_;
  std::size_t i_ = 0;

  // ---- positions ----------------------------------------------------------------
  ReadError at(std::size_t index, std::string message) const {
    ReadError e{std::move(message), true, 1, 0};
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
  // At what has been consumed.
  std::unexpected<ReadError> error(std::string message) const { return std::unexpected(at(i_, std::move(message))); }
  // At the byte looked at but not consumed.
  std::unexpected<ReadError> peek_error(std::string message) const {
    return std::unexpected(at(std::min(s_.size(), i_ + 1), std::move(message)));
  }
  // Places an error that has no position yet where the reader stands now.
  ReadError placed(ReadError e) const { return e.placed ? std::move(e) : at(i_, std::move(e.message)); }
  static std::unexpected<ReadError> unplaced(std::string message) {
    return std::unexpected(ReadError{std::move(message)});
  }

  // ---- bytes ----------------------------------------------------------------------
  // Skips white space; the next byte, if any.
  std::optional<unsigned char> peek_after_space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\t' || s_[i_] == '\r')) ++i_;
    return peek();
  }
  std::optional<unsigned char> peek() const {
    if (i_ >= s_.size()) return std::nullopt;
    return static_cast<unsigned char>(s_[i_]);
  }
  int peek_or_null() const { return i_ < s_.size() ? static_cast<unsigned char>(s_[i_]) : 0; }
  void eat() { ++i_; }

  template <typename F>
  auto document(F read_value) -> decltype(read_value()) {
    auto value = read_value();
    if (!value) return value;
    if (peek_after_space()) return peek_error("trailing characters");
    return value;
  }

  // ---- scalars --------------------------------------------------------------------
  // A string whose opening quote was consumed; escapes decoded, UTF-8 checked.
  Read<std::string> string_body() {
    std::string out;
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
        if (!utf8::is_valid(out)) return error("invalid unicode code point");
        return out;
      }
      if (c == '\\') {
        out.append(s_.substr(start, i_ - start));
        ++i_;
        if (auto escaped = escape(out); !escaped) return std::unexpected(escaped.error());
        start = i_;
        continue;
      }
      ++i_;
      return error("control character (\\u0000-\\u001F) found while parsing a string");
    }
  }

  Read<void> escape(std::string& out) {
    if (i_ == s_.size()) return error("EOF while parsing a string");
    const char c = s_[i_++];
    switch (c) {
      case '"':
        out += '"';
        return {};
      case '\\':
        out += '\\';
        return {};
      case '/':
        out += '/';
        return {};
      case 'b':
        out += '\b';
        return {};
      case 'f':
        out += '\f';
        return {};
      case 'n':
        out += '\n';
        return {};
      case 'r':
        out += '\r';
        return {};
      case 't':
        out += '\t';
        return {};
      case 'u':
        break;
      default:
        return error("invalid escape");
    }
    auto first = hex4();
    if (!first) return std::unexpected(first.error());
    char32_t cp = *first;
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

  Read<char32_t> hex4() {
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

  // The rest of a literal whose first byte was consumed.
  Read<void> ident(std::string_view rest) {
    for (char want : rest) {
      if (i_ == s_.size()) return error("EOF while parsing a value");
      const bool ok = s_[i_] == want;
      ++i_;
      if (!ok) return error("expected ident");
    }
    return {};
  }

  // A number (after its "-", which `positive` false says was consumed), read as the
  // JSON grammar allows; what it is when it turns out to be of the wrong type.
  Read<Unexpected> number(bool positive) {
    const std::size_t start = positive ? i_ : i_ - 1;
    if (i_ == s_.size()) return error("EOF while parsing a value");
    const int first = static_cast<unsigned char>(s_[i_++]);
    if (first == '0') {
      if (is_digit(peek_or_null())) return peek_error("invalid number");
    } else if (is_digit(first)) {
      while (is_digit(peek_or_null())) eat();
    } else {
      return error("invalid number");
    }
    bool integer = true;
    if (peek_or_null() == '.') {
      integer = false;
      eat();
      if (!is_digit(peek_or_null()))
        return peek() ? peek_error("invalid number") : peek_error("EOF while parsing a value");
      while (is_digit(peek_or_null())) eat();
    }
    if (peek_or_null() == 'e' || peek_or_null() == 'E') {
      integer = false;
      eat();
      if (peek_or_null() == '+' || peek_or_null() == '-') eat();
      if (i_ == s_.size()) return error("EOF while parsing a value");
      const int d = static_cast<unsigned char>(s_[i_++]);
      if (!is_digit(d)) return error("invalid number");
      while (is_digit(peek_or_null())) eat();
    }
    const std::string text(s_.substr(start, i_ - start));
    if (integer) {
      errno = 0;
      if (positive) {
        const unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
        if (errno == 0) return fmt::format("integer `{}`", v);
      } else if (text != "-0") {
        const long long v = std::strtoll(text.c_str(), nullptr, 10);
        if (errno == 0) return fmt::format("integer `{}`", v);
      }
    }
    const double v = std::strtod(text.c_str(), nullptr);
    if (std::isinf(v)) return error("number out of range");
    return fmt::format("floating point `{}`", float_text(v));
  }

  // The value at hand is not of the expected kind: say what it is, placed after it
  // (before it for an array or object).
  ReadError invalid_type(std::string_view expected) {
    Unexpected what;
    const int c = peek_or_null();
    auto take = [&](Read<void> r, const char* name) -> std::optional<ReadError> {
      if (!r) return r.error();
      what = name;
      return std::nullopt;
    };
    std::optional<ReadError> failed;
    switch (c) {
      case 'n':
        eat();
        failed = take(ident("ull"), "null");
        break;
      case 't':
        eat();
        failed = take(ident("rue"), "boolean `true`");
        break;
      case 'f':
        eat();
        failed = take(ident("alse"), "boolean `false`");
        break;
      case '"': {
        eat();
        auto s = string_body();
        if (!s) return s.error();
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
          if (c == '-') eat();
          auto n = number(c != '-');
          if (!n) return n.error();
          what = *n;
          break;
        }
        return peek_error("expected value").error();
    }
    if (failed) return *failed;
    return placed(ReadError{fmt::format("invalid type: {}, expected {}", what, expected)});
  }

  Read<std::string> string_value() {
    const auto c = peek_after_space();
    if (!c) return peek_error("EOF while parsing a value");
    if (*c != '"') return std::unexpected(invalid_type("a string"));
    eat();
    return string_body();
  }

  // ---- values that are skipped -----------------------------------------------------
  Read<void> skip_value(int depth) {
    const auto c = peek_after_space();
    if (!c) return peek_error("EOF while parsing a value");
    switch (*c) {
      case 'n':
        eat();
        return ident("ull");
      case 't':
        eat();
        return ident("rue");
      case 'f':
        eat();
        return ident("alse");
      case '"': {
        eat();
        auto s = string_body();
        if (!s) return std::unexpected(s.error());
        return {};
      }
      case '[':
      case '{': {
        if (depth >= MAX_SKIP_DEPTH) return peek_error("recursion limit exceeded");
        const bool object = *c == '{';
        const unsigned char close = object ? '}' : ']';
        eat();
        auto next = peek_after_space();
        if (next == close) {
          eat();
          return {};
        }
        for (;;) {
          if (object) {
            if (!next) return peek_error("EOF while parsing a value");
            if (*next != '"') return peek_error("key must be a string");
            eat();
            if (auto key = string_body(); !key) return std::unexpected(key.error());
            if (auto colon = object_colon(); !colon) return colon;
          }
          if (auto v = skip_value(depth + 1); !v) return v;
          next = peek_after_space();
          if (!next) return peek_error(object ? "EOF while parsing an object" : "EOF while parsing a list");
          if (*next == close) {
            eat();
            return {};
          }
          if (*next != ',') return peek_error(object ? "expected `,` or `}`" : "expected `,` or `]`");
          eat();
          next = peek_after_space();
        }
      }
      default:
        if (*c == '-' || is_digit(*c)) {
          if (*c == '-') eat();
          auto n = number(*c != '-');
          if (!n) return std::unexpected(n.error());
          return {};
        }
        return peek_error("expected value");
    }
  }

  // ---- records --------------------------------------------------------------------
  Read<void> object_colon() {
    const auto c = peek_after_space();
    if (!c) return peek_error("EOF while parsing an object");
    if (*c != ':') return peek_error("expected `:`");
    eat();
    return {};
  }

  // The next key of an object, or nothing at its closing "}" (left unconsumed).
  Read<std::optional<std::string>> next_key(bool& first) {
    auto c = peek_after_space();
    if (!c) return peek_error("EOF while parsing an object");
    if (*c == '}') return std::nullopt;
    if (*c == ',' && !first) {
      eat();
      c = peek_after_space();
    } else if (first) {
      first = false;
    } else {
      return peek_error("expected `,` or `}`");
    }
    if (!c) return peek_error("EOF while parsing a value");
    if (*c == '}') return peek_error("trailing comma");
    if (*c != '"') return peek_error("key must be a string");
    eat();
    auto key = string_body();
    if (!key) return std::unexpected(key.error());
    return std::optional<std::string>(std::move(*key));
  }

  Read<void> end_object() {
    const auto c = peek_after_space();
    if (!c) return peek_error("EOF while parsing an object");
    if (*c == '}') {
      eat();
      return {};
    }
    if (*c == ',') return peek_error("trailing comma");
    return peek_error("trailing characters");
  }

  Read<void> end_list() {
    const auto c = peek_after_space();
    if (!c) return peek_error("EOF while parsing a list");
    if (*c == ']') {
      eat();
      return {};
    }
    if (*c == ',') {
      eat();
      const auto after = peek_after_space();
      return peek_error(after == ']' ? "trailing comma" : "trailing characters");
    }
    return peek_error("trailing characters");
  }

  // One object read field by field. `field(key)` reads the value of a known key and
  // returns true, or returns false for a key to skip; `finish()` builds the record.
  // An error of the fields is placed after the object's end has been looked for.
  template <typename Field, typename Finish>
  auto object(std::string_view name, Field field, Finish finish) -> decltype(finish()) {
    const auto c = peek_after_space();
    if (!c) return peek_error("EOF while parsing a value");
    if (*c != '{') return std::unexpected(invalid_type(name));
    eat();
    auto fields = [&]() -> decltype(finish()) {
      bool first = true;
      for (;;) {
        auto key = next_key(first);
        if (!key) return std::unexpected(key.error());
        if (!*key) return finish();
        auto known = field(**key);
        if (!known) return std::unexpected(known.error());
        if (!*known) {
          if (auto colon = object_colon(); !colon) return std::unexpected(colon.error());
          if (auto skipped = skip_value(0); !skipped) return std::unexpected(skipped.error());
        }
      }
    };
    auto value = fields();
    auto end = end_object();
    if (!value) return std::unexpected(placed(std::move(value.error())));
    if (!end) return std::unexpected(end.error());
    return value;
  }

  // Reads the value of `slot` unless it was seen before in this object.
  Read<bool> take_string(std::optional<std::string>& slot, std::string_view key) {
    if (slot) return unplaced(fmt::format("duplicate field `{}`", key));
    if (auto colon = object_colon(); !colon) return std::unexpected(colon.error());
    auto value = string_value();
    if (!value) return std::unexpected(value.error());
    slot = std::move(*value);
    return true;
  }

  Read<Release> release() {
    constexpr std::array<std::string_view, 5> keys{"version", "url", "sha256", "released", "notes"};
    std::array<std::optional<std::string>, 5> values;
    return object(
        "struct Release",
        [&](const std::string& key) -> Read<bool> {
          for (std::size_t k = 0; k < keys.size(); ++k) {
            if (key == keys[k]) return take_string(values[k], keys[k]);
          }
          return false;
        },
        [&]() -> Read<Release> {
          for (std::size_t k = 0; k < 3; ++k) {
            if (!values[k]) return unplaced(fmt::format("missing field `{}`", keys[k]));
          }
          return Release{std::move(*values[0]), std::move(*values[1]), std::move(*values[2]), values[3].value_or(""),
                         values[4].value_or("")};
        });
  }

  Read<std::vector<Release>> release_list() {
    const auto c = peek_after_space();
    if (!c) return peek_error("EOF while parsing a value");
    if (*c != '[') return std::unexpected(invalid_type("a sequence"));
    eat();
    auto elements = [&]() -> Read<std::vector<Release>> {
      std::vector<Release> out;
      bool first = true;
      for (;;) {
        auto next = peek_after_space();
        if (!next) return peek_error("EOF while parsing a list");
        if (*next == ']') return out;
        if (*next == ',' && !first) {
          eat();
          next = peek_after_space();
        } else if (first) {
          first = false;
        } else {
          return peek_error("expected `,` or `]`");
        }
        if (!next) return peek_error("EOF while parsing a value");
        if (*next == ']') return peek_error("trailing comma");
        auto r = release();
        if (!r) return std::unexpected(r.error());
        out.push_back(std::move(*r));
      }
    };
    auto value = elements();
    auto end = end_list();
    if (!value) return std::unexpected(placed(std::move(value.error())));
    if (!end) return std::unexpected(end.error());
    return value;
  }

  Read<Releases> releases() {
    std::optional<std::vector<Release>> list;
    return object(
        "struct Releases",
        [&](const std::string& key) -> Read<bool> {
          if (key != "releases") return false;
          if (list) return unplaced("duplicate field `releases`");
          if (auto colon = object_colon(); !colon) return std::unexpected(colon.error());
          auto value = release_list();
          if (!value) return std::unexpected(value.error());
          list = std::move(*value);
          return true;
        },
        [&]() -> Read<Releases> {
          if (!list) return unplaced("missing field `releases`");
          return Releases{std::move(*list)};
        });
  }
};

std::string display(const ReadError& e) { return fmt::format("{} at line {} column {}", e.message, e.line, e.column); }

}  // namespace

std::expected<Release, std::string> read_release(std::string_view body) {
  auto r = Reader(body).release_document();
  if (!r) return std::unexpected(display(r.error()));
  return std::move(*r);
}

std::expected<Releases, std::string> read_releases(std::string_view body) {
  auto r = Reader(body).releases_document();
  if (!r) return std::unexpected(display(r.error()));
  return std::move(*r);
}

}  // namespace corvane::settings::feed_reader
