/*
 * Builds the start-up log text, quoting each argument so that `a b` as one argument differs from
 * `a` and `b` as two.
 */
#include "shell/startup_lines.hpp"

#include <fmt/format.h>

#include "common/platform_word.hpp"
#include "corvane/core/version.hpp"
#include "corvane/proto/utf8.hpp"

namespace corvane {

std::string debug_list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += '"';
    // Works byte by byte: both escaped characters are ASCII and never occur inside a multi-byte
    // sequence.
    for (char c : utf8::to_lossy(items[i])) {
      if (c == '\\' || c == '"') out += '\\';
      out += c;
    }
    out += '"';
  }
  out += ']';
  return out;
}

std::string startup_line(unsigned long pid, const std::vector<std::string>& args) {
  return fmt::format("Corvane {} starting (pid {}, {} x86_64); args: {}", APP_VERSION, pid, platform_word(),
                     debug_list(args));
}

}  // namespace corvane
