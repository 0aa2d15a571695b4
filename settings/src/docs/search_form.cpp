/*
 * Writes a documentation block as one string to search in. searchable_form lets std::visit pick
 * the writer for the block's kind, and the writers append to one shared string, so the fields come
 * out in the order of the calls. Texts pass through append_quoted, so a line feed in a block is
 * met as a backslash and an n.
 */
#include "docs/search_form.hpp"

#include <fmt/format.h>

#include "corvane/proto/utf8.hpp"

namespace corvane::settings {
namespace {

void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t pos = 0; pos < text.size();) {
    // Bytes 0x80 to 0x9F also occur inside ordinary multi-byte characters, so only the decoded
    // code point tells a control character apart.
    const auto d = utf8::decode(text, pos);
    const char32_t c = d.code_point;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c <= 0x1F || (c >= 0x7F && c <= 0x9F))
          out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        else
          out += text.substr(pos, d.length);
    }
    pos += d.length;
  }
  out += '"';
}

void append_texts(std::string& out, const std::vector<std::string>& texts) {
  out += '[';
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += ", ";
    append_quoted(out, texts[i]);
  }
  out += ']';
}

struct FieldWriter {
  // A reference, so the const call operators can still append to the caller's string.
  std::string& out;
  void operator()(const doc::Heading& b) const {
    out += fmt::format("{}, ", b.level);
    append_quoted(out, b.text);
  }
  void operator()(const doc::Para& b) const { append_quoted(out, b.text); }
  void operator()(const doc::List& b) const {
    out += b.ordered ? "true, " : "false, ";
    append_texts(out, b.items);
  }
  void operator()(const doc::Quote& b) const { append_quoted(out, b.text); }
  void operator()(const doc::Code& b) const { append_quoted(out, b.text); }
  void operator()(const doc::Table& b) const {
    out += '[';
    for (std::size_t i = 0; i < b.rows.size(); ++i) {
      if (i > 0) out += ", ";
      append_texts(out, b.rows[i]);
    }
    out += ']';
  }
};

}  // namespace

std::string_view doc_kind_name(const DocBlock& block) {
  // Indexed by the variant's position, so the order must follow the alternatives of DocBlock; a
  // swap there would still compile but give wrong names.
  static constexpr std::string_view NAMES[] = {"Heading", "Para", "List", "Quote", "Code", "Table"};
  return NAMES[block.index()];
}

std::string searchable_form(const DocBlock& block) {
  std::string out(doc_kind_name(block));
  out += '(';
  std::visit(FieldWriter{out}, block);
  out += ')';
  return out;
}

}  // namespace corvane::settings
