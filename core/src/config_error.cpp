/*
 * Renders a configuration error with its source line and carets, or the message alone when line is
 * 0.
 */
#include <algorithm>
#include <string>

#include "corvane/core/config.hpp"

namespace corvane {

std::string ConfigError::display() const {
  if (line == 0) return message + "\n";
  const std::string number = std::to_string(line);
  const std::string gutter(number.size() + 1, ' ');
  std::string out = "TOML parse error at line " + number + ", column " + std::to_string(column) + "\n";
  out += gutter + "|\n";
  out += number + " | " + source_line + "\n";
  out += gutter + "|" + std::string(column, ' ') + std::string(std::max<std::size_t>(span_len, 1), '^') + "\n";
  out += message + "\n";
  return out;
}

}  // namespace corvane
