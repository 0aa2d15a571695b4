/*
 * Builds the one-line screen list for log messages, in the order of the given vector.
 */
#include "common/screens_text.hpp"

#include <fmt/format.h>

namespace corvane {

std::string describe_screens(const std::vector<Monitor>& monitors) {
  if (monitors.empty()) return "no monitors";
  std::string out;
  for (const auto& m : monitors) {
    // Empty only before the first monitor, so no separator leads.
    if (!out.empty()) out += ", ";
    out += fmt::format("{}x{} at ({},{})", m.bounds.w, m.bounds.h, m.bounds.x, m.bounds.y);
    if (m.primary) out += " primary";
  }
  return out;
}

}  // namespace corvane
