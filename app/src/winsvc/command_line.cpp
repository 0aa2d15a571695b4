/*
 * Composes both command lines with the program path first; nothing is started or registered here.
 */
#include "winsvc/command_line.hpp"

#include <fmt/format.h>

#include "corvane/core/windows_argument.hpp"

namespace corvane::winsvc {

std::string service_command_line(std::string_view program) {
  std::string out;
  append_windows_argument(out, program);
  // These words hold no blanks or quotes, so they can be appended without quoting.
  out += " service run";
  return out;
}

std::string worker_command_line(std::string_view program, std::string_view data_dir, std::string_view log_file) {
  return fmt::format("\"{}\" --data-dir \"{}\" --log-file \"{}\" run", program, data_dir, log_file);
}

}  // namespace corvane::winsvc
