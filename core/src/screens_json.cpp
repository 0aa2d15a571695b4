/*
 * Writes the state of the machines and their monitors as indented JSON, the text
 * parse_screens_state reads back. write_screens_json opens the document and hands each machine to
 * put_machine, which hands each monitor to put_monitor; all append to one string. Each helper
 * starts where its caller left the line and leaves the separating comma to the caller.
 */
#include "corvane/core/screens_json.hpp"

#include "corvane/proto/utf8.hpp"

namespace corvane {
namespace {

void put_string(std::string& out, std::string_view s) {
  static constexpr char HEX[] = "0123456789abcdef";
  out += '"';
  for (std::size_t pos = 0; pos < s.size();) {
    // Decoding keeps the output valid UTF-8: a malformed sequence becomes U+FFFD, the replacement
    // character. The loop relies on a length of at least 1 to advance.
    const auto d = utf8::decode(s, pos);
    if (d.code_point == utf8::INVALID) {
      out += "\xEF\xBF\xBD";
    } else if (d.code_point < 0x80) {
      const char c = static_cast<char>(d.code_point);
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\f':
          out += "\\f";
          break;
        case '\r':
          out += "\\r";
          break;
        default:
          if (d.code_point < 0x20) {
            out += "\\u00";
            out += HEX[d.code_point >> 4];
            out += HEX[d.code_point & 0xF];
          } else {
            out += c;
          }
      }
    } else {
      out += s.substr(pos, d.length);
    }
    pos += d.length;
  }
  out += '"';
}

void newline(std::string& out, int indent) {
  out += '\n';
  out.append(static_cast<std::size_t>(indent), ' ');
}

// The indent is that of the line holding the opening brace: members go two deeper, and the closing
// brace returns to it.
void put_monitor(std::string& out, const Monitor& m, int indent) {
  const Rect& b = m.bounds;
  out += '{';
  newline(out, indent + 2);
  out += "\"name\": ";
  put_string(out, m.name);
  out += ',';
  newline(out, indent + 2);
  out += "\"bounds\": {";
  const std::pair<const char*, std::int32_t> fields[] = {{"x", b.x}, {"y", b.y}, {"w", b.w}, {"h", b.h}};
  for (std::size_t i = 0; i < 4; ++i) {
    newline(out, indent + 4);
    out += '"';
    out += fields[i].first;
    out += "\": ";
    out += std::to_string(fields[i].second);
    // JSON allows no comma after the last member.
    if (i + 1 < 4) out += ',';
  }
  newline(out, indent + 2);
  out += "},";
  newline(out, indent + 2);
  out += "\"primary\": ";
  out += m.primary ? "true" : "false";
  newline(out, indent);
  out += '}';
}

void put_machine(std::string& out, const MachineScreens& machine, int indent) {
  out += '{';
  newline(out, indent + 2);
  out += "\"connected\": ";
  out += machine.connected ? "true," : "false,";
  newline(out, indent + 2);
  out += "\"monitors\": ";
  if (machine.monitors.empty()) {
    out += "[]";
  } else {
    out += '[';
    for (std::size_t i = 0; i < machine.monitors.size(); ++i) {
      newline(out, indent + 4);
      put_monitor(out, machine.monitors[i], indent + 4);
      if (i + 1 < machine.monitors.size()) out += ',';
    }
    newline(out, indent + 2);
    out += ']';
  }
  newline(out, indent);
  out += '}';
}

}  // namespace

std::string write_screens_json(const ScreensState& state) {
  std::string out = "{";
  newline(out, 2);
  out += "\"machines\": ";
  if (state.machines.empty()) {
    out += "{}";
  } else {
    out += '{';
    std::size_t i = 0;
    // The map is ordered by name, so equal states give identical text.
    for (const auto& [name, machine] : state.machines) {
      newline(out, 4);
      put_string(out, name);
      out += ": ";
      put_machine(out, machine, 4);
      if (++i < state.machines.size()) out += ',';
    }
    newline(out, 2);
    out += '}';
  }
  // The text ends at the closing brace, without a final newline.
  newline(out, 0);
  out += '}';
  return out;
}

}  // namespace corvane
