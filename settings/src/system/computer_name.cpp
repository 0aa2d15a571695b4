/*
 * Picks the computer's name from the first source that yields a value and trims it only at the
 * end. A source is passed over when it gives nothing, not when its text is empty.
 */
#include "system/computer_name.hpp"

#include "corvane/core/file_io.hpp"
#include "corvane/host/environment.hpp"
#include "corvane/proto/utf8.hpp"

namespace corvane::settings {

std::string computer_name_from(const std::function<std::optional<std::string>(const char*)>& variable,
                               const std::function<std::optional<std::string>()>& hostname_file) {
  std::optional<std::string> name = variable("COMPUTERNAME");
  if (!name) name = hostname_file();
  if (!name) name = variable("HOSTNAME");
  if (!name) name = "my-computer";
  return std::string(utf8::trim_white_space(*name));
}

std::string computer_name() {
  return computer_name_from(environment_text, []() -> std::optional<std::string> {
    auto text = read_whole_file("/etc/hostname");
    // Text that is not UTF-8 counts as no file, so HOSTNAME is asked next.
    if (!text || !utf8::is_valid(*text)) return std::nullopt;
    return std::move(*text);
  });
}

}  // namespace corvane::settings
