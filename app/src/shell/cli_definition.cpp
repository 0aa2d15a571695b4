/*
 * Describes the commands and options as plain data and formats usage lines and help pages from it.
 * The same tree feeds the parser, so what is accepted and what is shown come from one place. The
 * formatting functions take a path of commands from the top level down and describe its last
 * entry. Option ids are the link to the conversion code, which looks values up by them.
 */
#include "shell/cli_definition.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace corvane {
namespace {

// Returns a fresh command each time, since both the top level and `service` get their own `help`.
CliCommand help_command() {
  CliCommand help{
      .name = "help", .about = "Print this message or the help of the given subcommand(s)", .is_help = true};
  help.positional = CliPositional{.id = "command",
                                  .value_name = "COMMAND",
                                  .required = false,
                                  .many = true,
                                  .help = "Print help for the subcommand(s)"};
  return help;
}

// Subcommands are stored by value. Each command must therefore be complete before it is put in its
// parent's list: an option pushed to `install` or `send` after that would be missing from the
// tree.
CliCommand build() {
  CliCommand top{.name = "corvane", .about = "Share one keyboard and mouse across Windows and Linux machines"};

  CliCommand service{.name = "service",
                     .about =
                         "Install and manage the Windows service (starts at boot; works on admin windows, "
                         "UAC prompts, the lock screen and the login screen)"};
  CliCommand install{.name = "install", .about = "Register the service (auto-start at boot) and start it. Needs admin"};
  install.options.push_back(
      CliOption{.id = "no_start", .long_name = "no-start", .help = "Register only; do not start now"});
  service.subcommands = {
      install,
      CliCommand{.name = "uninstall", .about = "Stop and remove the service. Needs admin"},
      CliCommand{.name = "start"},
      CliCommand{.name = "stop"},
      CliCommand{.name = "restart"},
      CliCommand{.name = "status", .about = "Show service state and where config, logs and fingerprint live"},
      CliCommand{.name = "run",
                 .about = "Entry point used by the Service Control Manager. Not for direct use",
                 .hidden = true},
      help_command(),
  };

  CliCommand send{.name = "send", .about = "Send a file through the running Corvane instance on this machine"};
  send.positional = CliPositional{.id = "file", .value_name = "FILE"};
  send.options.push_back(CliOption{
      .id = "to",
      .long_name = "to",
      .value_name = "TO",
      .help = "Destination machine name (default: the server, or the active machine when run on the server)"});

  top.subcommands = {
      CliCommand{.name = "run", .about = "Run as server or client, depending on which section the config has"},
      CliCommand{.name = "server", .about = "Run on the machine whose keyboard and mouse are shared"},
      CliCommand{.name = "client", .about = "Run on a machine that receives the shared keyboard and mouse"},
      service,
      CliCommand{.name = "fingerprint", .about = "Print this machine's certificate fingerprint for pairing"},
      send,
      help_command(),
  };
  return top;
}

// The four spaces are as wide as "-c, ", so long names line up whether or not there is a short
// one: "-c, --config <CONFIG>" above "    --no-start".
std::string option_label(const CliOption& o) {
  std::string s = o.short_name.empty() ? "    " : fmt::format("-{}, ", o.short_name);
  s += "--" + o.long_name;
  if (!o.value_name.empty()) s += fmt::format(" <{}>", o.value_name);
  return s;
}

// Angle brackets mark a required argument and square ones an optional one, with dots when it may
// repeat: "<FILE>", "[COMMAND]...".
std::string positional_label(const CliPositional& p) {
  std::string s = p.required ? fmt::format("<{}>", p.value_name) : fmt::format("[{}]", p.value_name);
  if (p.many) s += "...";
  return s;
}

// Two-column rows "  {left}  {right}" aligned on the longest left column.
void write_rows(std::string& out, const std::vector<std::pair<std::string, std::string>>& rows) {
  // The widest left text sets the column. With "run" and "server" the width is 6, so "run" is
  // padded by three spaces before the two that separate the columns.
  std::size_t width = 0;
  for (const auto& [left, right] : rows) width = std::max(width, left.size());
  for (const auto& [left, right] : rows) {
    // A row without a description, such as `start`, is written unpadded, which leaves no trailing
    // spaces.
    if (right.empty())
      out += fmt::format("  {}\n", left);
    else
      out += fmt::format("  {:<{}}  {}\n", left, width, right);
  }
}

}  // namespace

const CliCommand& cli_definition() {
  // Built on the first call and kept until the process ends. The parser's nodes and the command
  // paths hold pointers into it, so it must stay one unchanging object.
  static const CliCommand definition = build();
  return definition;
}

const std::vector<CliOption>& cli_global_options() {
  // Every command accepts these, at any level. The parser reads them by id; if an id changes only
  // here, its lookup finds nothing and the option is silently ignored.
  static const std::vector<CliOption> globals = {
      CliOption{.id = "config",
                .short_name = "c",
                .long_name = "config",
                .value_name = "CONFIG",
                .help = "Config file (default: <config dir>/corvane.toml, or <data dir>/corvane.toml when "
                        "--data-dir is given)"},
      CliOption{.id = "data_dir",
                .long_name = "data-dir",
                .value_name = "DATA_DIR",
                .help = "Folder for the machine identity (certificate). Service mode uses C:\\ProgramData\\Corvane"},
      CliOption{.id = "log_file",
                .long_name = "log-file",
                .value_name = "LOG_FILE",
                .help = "Write logs to this file instead of the console"},
  };
  return globals;
}

// `path` must not be empty. Its first entry is not printed, since `program` stands in for it: the
// path corvane, service gives "Usage: corvane service [OPTIONS] <COMMAND>".
std::string format_usage(std::string_view program, const std::vector<const CliCommand*>& path) {
  std::string out = fmt::format("Usage: {}", program);
  // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about " " + string at -O3.
  for (std::size_t i = 1; i < path.size(); ++i) out.append(" ").append(path[i]->name);
  const CliCommand& cmd = *path.back();
  if (cmd.is_help) {
    // A help command must have a positional, as it is used here without a test; help_command sets
    // one.
    out.append(" ").append(positional_label(*cmd.positional));
    return out;
  }
  out += " [OPTIONS]";
  if (cmd.positional) out.append(" ").append(positional_label(*cmd.positional));
  if (!cmd.subcommands.empty()) out += " <COMMAND>";
  return out;
}

// Puts the page together in a fixed order: description, usage, commands, arguments, options. A
// section with nothing to show is left out, except the options, which always have the global ones.
std::string format_help(std::string_view program, const std::vector<const CliCommand*>& path) {
  const CliCommand& cmd = *path.back();
  std::string out;
  if (!cmd.about.empty()) out += cmd.about + "\n\n";
  out += format_usage(program, path) + "\n";

  if (!cmd.subcommands.empty()) {
    out += "\nCommands:\n";
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& sub : cmd.subcommands)
      if (!sub.hidden) rows.emplace_back(sub.name, sub.about);
    write_rows(out, rows);
  }
  if (cmd.positional) {
    out += "\nArguments:\n";
    write_rows(out, {{positional_label(*cmd.positional), cmd.positional->help}});
  }

  out += "\nOptions:\n";
  std::vector<std::pair<std::string, std::string>> rows;
  // The command's own options come before the global ones, and all rows go to write_rows in one
  // call so that they share one column width.
  for (const auto& o : cmd.options) rows.emplace_back(option_label(o), o.help);
  for (const auto& o : cli_global_options()) rows.emplace_back(option_label(o), o.help);
  // Help and version are added here by hand, because the parser sets them up as CLI11 flags and
  // they are not in the definition.
  rows.emplace_back("-h, --help", "Print help");
  // Only the root app gets the version flag, so only the top-level page lists it.
  if (path.size() == 1) rows.emplace_back("-V, --version", "Print version");
  write_rows(out, rows);
  return out;
}

}  // namespace corvane
