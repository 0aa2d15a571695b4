#include "service/main_program.hpp"

#include <system_error>

#include "corvane/core/text_lines.hpp"
#include "corvane/host/environment.hpp"
#include "corvane/host/os_error.hpp"
#include "corvane/proto/utf8.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

namespace corvane::settings {
namespace fs = std::filesystem;

namespace {

std::string could_not_run(std::string_view why) { return "could not run corvane: " + std::string(why); }

std::string not_found_text() {
#ifdef _WIN32
  return os_error_text(std::error_code(ERROR_FILE_NOT_FOUND, std::system_category()));
#else
  return os_error_text(std::error_code(ENOENT, std::system_category()));
#endif
}

}  // namespace

std::string_view main_program_file_name() {
#ifdef _WIN32
  return "corvane.exe";
#else
  return "corvane";
#endif
}

MainProgramSearch current_main_program_search() { return {own_program_folder(), environment_text("PATH")}; }

std::optional<fs::path> locate_main_program(const MainProgramSearch& search) {
  if (search.own_folder) {
    fs::path beside = *search.own_folder / main_program_file_name();
    std::error_code ec;
    if (fs::exists(beside, ec) && !ec) return beside;
  }
  if (search.path_variable) return find_in_path(main_program_file_name(), *search.path_variable);
  return std::nullopt;
}

ProgramAnswer answer_of(const ProcessOutput& output) {
  const std::string text = utf8::to_lossy(output.out) + utf8::to_lossy(output.err);
  if (output.exit_code == 0) return std::string(utf8::trim_white_space(text));
  for (const std::string_view line : split_lines(text)) {
    if (line.starts_with("Error")) return std::unexpected(std::string(line));
  }
  return std::unexpected(std::string(utf8::trim_white_space(text)));
}

ProgramAnswer run_main_program(const MainProgramSearch& search, std::string_view first, std::string_view second) {
  const std::optional<fs::path> program = locate_main_program(search);
  if (!program) return std::unexpected(could_not_run(not_found_text()));
  auto output = run_process(*program, {std::string(first), std::string(second)});
  if (!output) return std::unexpected(could_not_run(output.error()));
  return answer_of(*output);
}

ProgramAnswer run_main_program(std::string_view first, std::string_view second) {
  return run_main_program(current_main_program_search(), first, second);
}

}  // namespace corvane::settings
