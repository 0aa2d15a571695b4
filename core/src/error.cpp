/*
 * Joins a message and its causes in stored order, colon-separated.
 */
#include "corvane/core/error.hpp"

namespace corvane {

std::string Error::chain() const {
  std::string out = message_;
  for (const auto& c : causes_) {
    out += ": ";
    out += c;
  }
  return out;
}

}  // namespace corvane
