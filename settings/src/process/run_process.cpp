/*
 * Walks a PATH value entry by entry and returns the first usable program as a full path; the
 * system's half supplies the separator, the entry's cleaned text and the executable check.
 */
#include "process/run_process.hpp"

#include "corvane/core/path_text.hpp"
#include "corvane/host/environment.hpp"
#include "corvane/host/paths.hpp"
#include "process/run_process_system.hpp"

namespace corvane::settings {
namespace fs = std::filesystem;

std::optional<fs::path> find_in_path(std::string_view file_name, std::string_view search_path) {
  const char separator = path_list_separator();
  while (true) {
    const std::size_t end = search_path.find(separator);
    const std::string_view entry = path_entry_folder(search_path.substr(0, end));
    const fs::path folder = path_from_utf8(entry);
    // An entry such as `bin` or `.` would be resolved against the current folder, so it is passed
    // over.
    if (!entry.empty() && folder.is_absolute()) {
      fs::path candidate = folder / path_from_utf8(file_name);
      if (is_executable_file(candidate)) return candidate;
    }
    // No separator left means this entry was the last.
    if (end == std::string_view::npos) return std::nullopt;
    search_path.remove_prefix(end + 1);
  }
}

std::optional<fs::path> find_program(std::string_view file_name) {
  const std::optional<std::string> path = environment_text("PATH");
  if (!path) return std::nullopt;
  return find_in_path(file_name, *path);
}

std::optional<fs::path> own_program_folder() {
  auto program = own_program_path();
  if (!program || program->empty()) return std::nullopt;
  return program->parent_path();
}

}  // namespace corvane::settings
