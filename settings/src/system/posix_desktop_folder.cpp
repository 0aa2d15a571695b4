// The desktop folder on Linux: what xdg-user-dir names, else ~/Desktop.
#include "corvane/host/environment.hpp"
#include "process/run_process.hpp"
#include "system/desktop_folder.hpp"

namespace corvane::settings {
namespace fs = std::filesystem;

// An empty output tells xdg_desktop_folder that the program was missing, could not be run or
// exited with an error.
std::optional<fs::path> desktop_folder() {
  std::optional<std::string> output;
  if (auto program = find_program("xdg-user-dir")) {
    if (auto run = run_process(*program, {"DESKTOP"}); run && run->exit_code == 0) output = std::move(run->out);
  }
  std::optional<fs::path> home;
  // An empty HOME counts as unset, so no empty path is passed on as the home folder.
  if (auto h = environment_text("HOME"); h && !h->empty()) home = fs::path(*h);
  return xdg_desktop_folder(output, home);
}

}  // namespace corvane::settings
