/*
 * Finds the main program, runs it with two arguments, waits and turns its output into an answer. A
 * failure to find or start it gets the could_not_run prefix; a program that ran and failed is
 * reported in its own words.
 */
#include "service/main_program.hpp"

#include <system_error>

#include "corvane/core/text_lines.hpp"
#include "corvane/host/environment.hpp"
#include "corvane/host/os_error.hpp"
#include "corvane/proto/utf8.hpp"
#include "service/main_program_system.hpp"

namespace corvane::settings {
namespace fs = std::filesystem;

namespace {

std::string could_not_run(std::string_view why) { return "could not run corvane: " + std::string(why); }

}  // namespace

MainProgramSearch current_main_program_search() { return {own_program_folder(), environment_text("PATH")}; }

std::optional<fs::path> locate_main_program(const MainProgramSearch& search) {
  if (search.own_folder) {
    fs::path beside = *search.own_folder / main_program_file_name();
    // A failed check counts as not there, and the search goes on in PATH.
    std::error_code ec;
    if (fs::exists(beside, ec) && !ec) return beside;
  }
  if (search.path_variable) return find_in_path(main_program_file_name(), *search.path_variable);
  return std::nullopt;
}

ProgramAnswer answer_of(const ProcessOutput& output) {
  // Standard output comes first, so an "Error" line there wins over one on standard error.
  const std::string text = utf8::to_lossy(output.out) + utf8::to_lossy(output.err);
  if (output.exit_code == 0) return std::string(utf8::trim_white_space(text));
  for (const std::string_view line : split_lines(text)) {
    if (line.starts_with("Error")) return std::unexpected(std::string(line));
  }
  // No line begins with "Error": the whole text is the reason, which is empty when the program
  // wrote nothing.
  return std::unexpected(std::string(utf8::trim_white_space(text)));
}

ProgramAnswer run_main_program(const MainProgramSearch& search, std::string_view first, std::string_view second) {
  const std::optional<fs::path> program = locate_main_program(search);
  if (!program) return std::unexpected(could_not_run(os_error_text(program_not_found_error())));
  auto output = run_process(*program, {std::string(first), std::string(second)});
  if (!output) return std::unexpected(could_not_run(output.error()));
  return answer_of(*output);
}

ProgramAnswer run_main_program(std::string_view first, std::string_view second) {
  return run_main_program(current_main_program_search(), first, second);
}

}  // namespace corvane::settings
