// The command line of `corvane`: the parsed value and the parser.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace corvane {

// `corvane service ...`; Run is the entry used by the service manager, hidden from help.
enum class ServiceAction { Install, Uninstall, Start, Stop, Restart, Status, Run };

struct ServiceCommand {
  ServiceAction action = ServiceAction::Status;
  bool no_start = false;  // Install only: `--no-start`
  bool operator==(const ServiceCommand&) const = default;
};

// `corvane send <FILE> [--to <TO>]`
struct SendCommand {
  std::filesystem::path file;
  std::optional<std::string> to;
  bool operator==(const SendCommand&) const = default;
};

// The subcommands without arguments: `run`, `server` and `client` start a role,
// `fingerprint` prints this computer's certificate fingerprint.
enum class PlainCommand { Run, Server, Client, Fingerprint };

// The chosen subcommand.
using Command = std::variant<PlainCommand, ServiceCommand, SendCommand>;

// `run`, `server` or `client`: a command that starts a role and runs until it is
// asked to stop.
inline bool is_role(const Command& command) {
  const auto* plain = std::get_if<PlainCommand>(&command);
  return plain && *plain != PlainCommand::Fingerprint;
}

struct Cli {
  std::optional<std::filesystem::path> config;
  std::optional<std::filesystem::path> data_dir;
  std::optional<std::filesystem::path> log_file;
  Command command;
  bool operator==(const Cli&) const = default;
};

// What to do instead of running a command: print `out_text` on standard output and
// `err_text` on standard error, then exit with `code` (0 for help and version, 2
// for usage errors).
struct ParseExit {
  int code = 0;
  std::string out_text;
  std::string err_text;
};

std::variant<Cli, ParseExit> parse_cli(int argc, const char* const* argv);

}  // namespace corvane
