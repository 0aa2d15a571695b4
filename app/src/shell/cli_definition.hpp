// The whole command-line vocabulary as one tree, used both to parse and to write
// help pages and usage lines.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

struct CliOption {
  std::string id{};          // e.g. "config"
  std::string short_name{};  // e.g. "c", or empty
  std::string long_name{};   // e.g. "config"
  std::string value_name{};  // e.g. "CONFIG"; empty for a flag
  std::string help{};
};

struct CliPositional {
  std::string id{};          // e.g. "file"
  std::string value_name{};  // e.g. "FILE"
  bool required = true;
  bool many = false;
  std::string help{};
};

struct CliCommand {
  std::string name{};
  std::string about{};  // may be empty
  bool hidden = false;
  bool is_help = false;              // the generated `help` subcommand
  std::vector<CliOption> options{};  // the command's own options (globals come after)
  std::optional<CliPositional> positional{};
  std::vector<CliCommand> subcommands{};  // empty when it has none; `help` comes last
};

inline constexpr std::string_view CLI_VERSION_LINE = "corvane 1.0.2602";

// The top level `corvane` with every subcommand.
const CliCommand& cli_definition();

// Options accepted at every level: --config, --data-dir, --log-file.
const std::vector<CliOption>& cli_global_options();

// "Usage: {program} service [OPTIONS] <COMMAND>" for the command reached by `path`
// (the subcommand names after the program), without a line feed.
std::string format_usage(std::string_view program, const std::vector<const CliCommand*>& path);

// The help page of the last command of `path` (path[0] is the top level).
std::string format_help(std::string_view program, const std::vector<const CliCommand*>& path);

}  // namespace corvane
