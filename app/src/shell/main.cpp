// The entry of `corvane`: parse the command line, run `service` commands directly, or
// set up logging and block on the run dispatch in the runtime (shell/runtime.hpp).
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "corvane/core/log.hpp"
#include "corvane/host/config_loading.hpp"
#include "corvane/host/own_process.hpp"
#include "corvane/host/paths.hpp"
#include "corvane/host/run_mark.hpp"
#include "corvane/platform/session.hpp"
#include "logging/logging.hpp"
#include "shell/cli.hpp"
#include "shell/error_report.hpp"
#include "shell/program_start.hpp"
#include "shell/runtime.hpp"
#include "shell/startup_lines.hpp"
#include "shell/stop_signals.hpp"
#include "shell/windows_service_command.hpp"

namespace corvane {
namespace {

void write_text(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

int finish(const Result<void>& result) {
  if (result) return 0;
  write_text(stderr, format_error_report(result.error()));
  return 1;
}

int entry(const std::vector<std::string>& args) {
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  auto parsed = parse_cli(static_cast<int>(argv.size()), argv.data());
  if (auto* exit = std::get_if<ParseExit>(&parsed)) {
    write_text(stdout, exit->out_text);
    write_text(stderr, exit->err_text);
    return exit->code;
  }
  Cli cli = std::get<Cli>(std::move(parsed));

  if (cli.data_dir) set_forced_data_dir(*cli.data_dir);

  if (const auto* service = std::get_if<ServiceCommand>(&cli.command))
    return finish(run_windows_service_command(*service));

  const bool role = is_role(cli.command);
  // A request to stop that comes while the role starts is answered once it runs.
  if (role) hold_stop_requests();
  std::optional<std::string> level;
  if (role) {
    // Only for the log level; the dispatch reports a failure when it loads again.
    if (auto config = load_config(cli.config)) level = config->log.level;
  }
  // A role that logs to the console (Linux) also keeps its lines where the settings
  // program reads them.
  std::optional<std::filesystem::path> console_copy;
  if (role && !cli.log_file) console_copy = console_log_copy_file();
  if (auto logging = init_logging(level, cli.log_file, console_copy); !logging) return finish(logging);

  // While a role runs, the settings program can tell that it runs (Linux).
  std::optional<RunMark> mark;
  if (role) {
    auto log = logger_for("corvane");
    const std::vector<std::string> after_program(args.begin() + (args.empty() ? 0 : 1), args.end());
    log->info("{}", startup_line(own_process_id(), after_program));
    log->info("{}", describe_session());
    if (const auto file = run_mark_file()) {
      if (auto claimed = RunMark::claim(*file)) {
        mark.emplace(std::move(*claimed));
      } else {
        log->warn("the settings program cannot tell that this corvane runs: {} ({})", claimed.error().message(),
                  display_path(*file));
      }
    }
  }
  return finish(run_in_runtime(std::move(cli)));
}

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) {
  corvane::use_binary_standard_output();
  try {
    return corvane::entry(corvane::program_arguments(argc, argv));
  } catch (const std::exception& e) {
    corvane::write_text(stderr, corvane::format_error_report(corvane::Error(e.what())));
    return 1;
  }
}
