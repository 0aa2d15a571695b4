/*
 * Reads environment variables as text or as a path, giving nothing for an unset one but keeping an
 * empty value. Text must be valid UTF-8, while a path takes the bytes unchecked.
 */
#include "corvane/host/environment.hpp"

#include <cstdlib>

#include "corvane/proto/utf8.hpp"

namespace corvane {

std::optional<std::string> environment_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !utf8::is_valid(value)) return std::nullopt;
  return std::string(value);
}

std::optional<std::filesystem::path> environment_path(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::filesystem::path(value);
}

}  // namespace corvane
