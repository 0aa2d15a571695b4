/*
 * Creates a new, uniquely named directory under a parent through POSIX mkdtemp, which replaces the
 * six trailing X's in place, so the string afterwards holds the real name.
 */
#include "corvane/core/private_directory.hpp"

#include <random>
#include <string>

#include "corvane/core/file_io.hpp"

#include <cstdlib>

namespace corvane {

std::expected<std::filesystem::path, std::error_code> create_private_directory(const std::filesystem::path& parent,
                                                                               std::string_view prefix) {
  std::string templ = (parent / std::string(prefix)).string() + "XXXXXX";
  if (::mkdtemp(templ.data()) == nullptr) return std::unexpected(last_os_error());  // created 0700
  return std::filesystem::path(templ);
}

}  // namespace corvane
