// The one JSON reader of the file formats (the update feed, screens.json). It reads a
// format's records straight from the bytes, value by value, so that every error can
// say where it happened, in the words of the reader these texts are modelled on:
//
//   invalid type: integer `5`, expected a string
//   invalid type: sequence, expected struct Release
//   trailing characters      expected `:`      EOF while parsing a list
//
// (the record-level texts, "missing field" and the like, are json_record.hpp's).
//
// Positions: the line is 1-based; the column counts the bytes of that line that the
// reader had consumed when it gave up (0 before the first one). Errors found while
// a value is read ("expected `:`", "trailing characters", ...) point at the byte that
// was looked at, one past what was consumed. Errors that concern a whole record
// ("missing field", "duplicate field", "invalid type") are placed where the record
// reader stood: after the record's closing "}" for a missing field, after the
// repeated key (and any white space following it) for a duplicate, after the
// offending value for a wrong type (before it for an array or object).
//
// The syntax is strict JSON: strings are valid UTF-8 with paired surrogate escapes,
// numbers follow the grammar, and only white space may follow the top value. An
// integer that fits 64 bits is an integer, any other number a float.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace corvane::json {

// An error text, with the position it was found at once it has one.
struct Error {
  std::string message;
  bool placed = false;
  std::size_t line = 0;
  std::size_t column = 0;

  // "{message} at line {line} column {column}".
  std::string located() const;
};

template <typename T>
using Read = std::expected<T, Error>;

// Deepest nesting of arrays and objects.
inline constexpr int MAX_DEPTH = 128;

// Which arrays and objects count toward MAX_DEPTH: all of them, from the top value,
// or only those inside a value that is skipped (a format's own records do not count).
enum class Nesting { FromTop, InSkippedValues };

class Reader {
 public:
  Reader(std::string_view text, Nesting nesting) : s_(text), nesting_(nesting) {}

  // A whole document: the value `read_value()` reads, then only white space.
  template <typename F>
  auto document(F read_value) -> decltype(read_value()) {
    auto value = read_value();
    if (!value) return value;
    if (peek_after_space()) return peek_error("trailing characters");
    return value;
  }

  // ---- values -----------------------------------------------------------------------
  Read<std::string> string();  // expected "a string"
  Read<bool> boolean();        // expected "a boolean"
  Read<std::int32_t> i32();    // an integer in the signed 32-bit range
  Read<void> skip();           // any one value
  Read<void> colon();          // the ":" after an object's key

  // An object: `member(std::string& key)` is called after each key, before its ":",
  // and reads that (with `colon()`) and the value, or returns an error. Errors without
  // a position are placed after the object's end has been looked for.
  template <typename Member>
  Read<void> object(std::string_view expected, Member member) {
    if (auto open = open_container('{', expected); !open) return open;
    auto members = [&]() -> Read<void> {
      bool first = true;
      for (;;) {
        auto key = next_key(first);
        if (!key) return std::unexpected(std::move(key.error()));
        if (!*key) return {};
        if (auto r = member(**key); !r) return r;
      }
    };
    return close_container(members(), '}');
  }

  // An array: `element(std::size_t index)` reads each element.
  template <typename Element>
  Read<void> list(std::string_view expected, Element element) {
    if (auto open = open_container('[', expected); !open) return open;
    auto elements = [&]() -> Read<void> {
      bool first = true;
      for (std::size_t index = 0;; ++index) {
        auto more = next_element(first);
        if (!more) return std::unexpected(std::move(more.error()));
        if (!*more) return {};
        if (auto r = element(index); !r) return r;
      }
    };
    return close_container(elements(), ']');
  }

  // Skips white space; the next byte, if any.
  std::optional<unsigned char> peek_after_space();

  // The value at hand is not of the `expected` kind: reads it and says what it is
  // ("invalid type: {what it is}, expected {expected}").
  std::unexpected<Error> invalid_type(std::string_view expected);

  // An error placed at what has been consumed.
  std::unexpected<Error> error(std::string message) const { return std::unexpected(at(i_, std::move(message))); }
  // An error without a position yet, for the enclosing object or array to place.
  static std::unexpected<Error> unplaced(std::string message) { return std::unexpected(Error{std::move(message)}); }

 private:
  struct Number;

  std::string_view s_;
  std::size_t i_ = 0;
  Nesting nesting_;
  int depth_ = 0;  // arrays and objects opened by object() and list() and not yet closed

  Error at(std::size_t index, std::string message) const;
  std::unexpected<Error> peek_error(std::string message) const;
  Error placed(Error e) const;
  std::optional<unsigned char> peek() const;
  int peek_or_null() const;

  Read<std::string> string_body();
  Read<void> escape(std::string& out);
  Read<char32_t> hex4();
  Read<void> ident(std::string_view rest);
  Read<Number> number(bool positive);
  Read<void> skip_value(int depth);

  Read<void> open_container(unsigned char open, std::string_view expected);
  Read<void> close_container(Read<void> content, unsigned char close);
  Read<std::optional<unsigned char>> next_member(bool& first, char close, const char* unclosed);
  Read<std::optional<std::string>> next_key(bool& first);
  Read<bool> next_element(bool& first);
  Read<void> end_object();
  Read<void> end_list();
};

}  // namespace corvane::json
