/*
 * Joins the program's path and its arguments, in order, into one string.
 */
#include "process/windows_command_line.hpp"

#include "corvane/core/windows_argument.hpp"

namespace corvane::settings {

std::wstring windows_command_line(const std::vector<std::wstring>& args) {
  std::wstring out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i == 0) {
      // No escaping here: CommandLineToArgvW ends argument 0 at the next quote.
      out += L'"' + args[0] + L'"';
      continue;
    }
    out += L' ';
    append_windows_argument(out, std::wstring_view(args[i]));
  }
  return out;
}

}  // namespace corvane::settings
