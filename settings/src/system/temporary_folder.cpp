/*
 * Asks the standard library for the temporary folder through the overload that does not throw, so
 * a failure leads to a fixed path instead of an exception.
 */
#include "system/temporary_folder.hpp"

#include <system_error>

namespace corvane::settings {

std::filesystem::path temporary_folder() {
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
  if (!ec) return folder;
#ifdef _WIN32
  return std::filesystem::path(L"C:\\Windows\\Temp");
#else
  return std::filesystem::path("/tmp");
#endif
}

}  // namespace corvane::settings
