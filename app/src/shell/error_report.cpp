/*
 * Builds the whole report as one string and writes nothing itself. The message goes in as it is,
 * while each cause passes through indent_continuations so that its later lines stay under its
 * first.
 */
#include "shell/error_report.hpp"

#include <fmt/format.h>

namespace corvane {
namespace {

// `text` with `indent` put after every line feed.
std::string indent_continuations(const std::string& text, std::string_view indent) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    if (c == '\n') out += indent;
  }
  return out;
}

}  // namespace

std::string format_error_report(const Error& error) {
  std::string out = "Error: " + error.message();
  const auto& causes = error.causes();
  if (!causes.empty()) {
    out += "\n\nCaused by:";
    if (causes.size() == 1) {
      out += "\n    " + indent_continuations(causes.front(), "    ");
    } else {
      // Index 0 gives "    0: ", seven characters, which is why later lines get seven blanks.
      for (std::size_t i = 0; i < causes.size(); ++i)
        out += fmt::format("\n{:>5}: {}", i, indent_continuations(causes[i], "       "));
    }
  }
  out += '\n';
  return out;
}

}  // namespace corvane
