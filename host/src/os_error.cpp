#include "corvane/host/os_error.hpp"

#include <fmt/format.h>

namespace corvane {

std::string os_error_text(const std::error_code& ec) {
  std::string text = ec.message();
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  // The system's own codes (also as Asio reports them) carry their number.
  const std::string_view category = ec.category().name();
  if (category == "system" || category == "generic" || category == "asio.system")
    return fmt::format("{} (os error {})", text, ec.value());
  return text;
}

Error os_error(const std::error_code& ec) { return Error(os_error_text(ec)); }

}  // namespace corvane
