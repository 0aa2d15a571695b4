/*
 * Writes a text as a TOML string in whichever of the four string forms suits its content. measure
 * scans the text once, choose picks the form from the result, and append_toml_string adds the
 * delimiters, escaping the content only in the two basic forms. The literal forms copy the text
 * unchanged, so choose must not give them content they cannot hold.
 */
#include "corvane/core/toml_string.hpp"

#include <algorithm>
#include <cstddef>

#include <fmt/format.h>

namespace corvane {
namespace {

struct Metrics {
  bool control = false;    // C
  bool newline = false;    // N
  bool backslash = false;  // B
  std::size_t max_double = 0;
  std::size_t max_single = 0;
};

// Tab and newline are left out because some unescaped form can hold them; the rest need an escape.
bool is_escaped_control(unsigned char c) { return (c <= 0x1F && c != '\t' && c != '\n') || c == 0x7F; }

// Bytes are enough: every character the rule looks at is ASCII, and no byte of a
// longer UTF-8 sequence falls in the ASCII range.
Metrics measure(std::string_view text) {
  Metrics m;
  std::size_t singles = 0, doubles = 0;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // Counts the current run, so any other character resets it; the longest run decides whether a
    // delimiter could appear inside the text.
    singles = c == '\'' ? singles + 1 : 0;
    doubles = c == '"' ? doubles + 1 : 0;
    m.max_single = std::max(m.max_single, singles);
    m.max_double = std::max(m.max_double, doubles);
    if (c == '\\') m.backslash = true;
    if (c == '\n') m.newline = true;
    if (is_escaped_control(c)) m.control = true;
  }
  return m;
}

enum class Form { Basic, Literal, MultiBasic, MultiLiteral };

// The first form that fits wins, plain ones before multi-line ones. C:\dir has a backslash but no
// single quote, so it becomes a literal; text with one quote of each kind and nothing else special
// becomes multi-line basic.
Form choose(const Metrics& m) {
  if (!m.control && !m.newline && !m.backslash && m.max_double == 0) return Form::Basic;
  if (!m.control && !m.newline && m.max_single == 0) return Form::Literal;
  if (!m.control && !m.backslash && m.max_double <= 2) return Form::MultiBasic;
  if (!m.control && m.max_single <= 2) return Form::MultiLiteral;
  // Only the basic forms have escapes, so they take whatever is left.
  return m.newline ? Form::MultiBasic : Form::Basic;
}

void append_escaped(std::string& out, std::string_view text, bool multi_line) {
  std::size_t quotes = 0;  // double quotes written in a row (multi-line form)
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"') {
      if (!multi_line) {
        out += "\\\"";
        continue;
      }
      // Three raw quotes would close the string, so each third one in a row is escaped: four
      // quotes are written as ""\"".
      if (++quotes == 3) {
        out += "\\\"";
        quotes = 0;
        continue;
      }
      out += '"';
      continue;
    }
    quotes = 0;
    switch (c) {
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += multi_line ? "\n" : "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (c <= 0x1F || c == 0x7F) {
          fmt::format_to(std::back_inserter(out), "\\u{:04X}", static_cast<unsigned>(c));
        } else {
          out += ch;
        }
    }
  }
}

}  // namespace

void append_toml_string(std::string& out, std::string_view text) {
  const Metrics m = measure(text);
  // TOML drops a newline right after the opening delimiter, so this one puts the text on its own
  // line without changing the value.
  const char* lead = m.newline ? "\n" : "";
  switch (choose(m)) {
    case Form::Basic:
      out += '"';
      append_escaped(out, text, false);
      out += '"';
      break;
    case Form::Literal:
      out += '\'';
      out += text;
      out += '\'';
      break;
    case Form::MultiBasic:
      out += "\"\"\"";
      out += lead;
      append_escaped(out, text, true);
      out += "\"\"\"";
      break;
    case Form::MultiLiteral:
      out += "'''";
      out += lead;
      out += text;
      out += "'''";
      break;
  }
}

std::string toml_string(std::string_view text) {
  std::string out;
  append_toml_string(out, text);
  return out;
}

}  // namespace corvane
