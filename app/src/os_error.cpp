/*
 * Turns system error codes into message text and Error values.
 */
#include "os_error.hpp"

#include <cerrno>

#include <fmt/format.h>

#ifdef _WIN32
#include <windows.h>
#endif

namespace corvane {

std::string os_error_text(const std::error_code& ec) {
  std::string text = ec.message();
  // Windows system messages can end in a line break, which would split a log line.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  // The system's own codes (also as Asio reports them) carry their number.
  const std::string_view category = ec.category().name();
  // Other categories keep their bare text, as their numbers are not operating-system codes.
  if (category == "system" || category == "generic" || category == "asio.system")
    return fmt::format("{} (os error {})", text, ec.value());
  return text;
}

Error os_error(const std::error_code& ec) { return Error(os_error_text(ec)); }

// Call this straight after the failing call, since later calls may overwrite the code.
std::error_code last_os_error() {
#ifdef _WIN32
  return {static_cast<int>(GetLastError()), std::system_category()};
#else
  return {errno, std::system_category()};
#endif
}

}  // namespace corvane
