// The command line of `corvane`: the parsed value and the parser.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace corvane {

namespace cli_commands {

// `corvane service ...`
struct ServiceInstall {
  bool no_start = false;
  bool operator==(const ServiceInstall&) const = default;
};
struct ServiceUninstall {
  bool operator==(const ServiceUninstall&) const = default;
};
struct ServiceStart {
  bool operator==(const ServiceStart&) const = default;
};
struct ServiceStop {
  bool operator==(const ServiceStop&) const = default;
};
struct ServiceRestart {
  bool operator==(const ServiceRestart&) const = default;
};
struct ServiceStatus {
  bool operator==(const ServiceStatus&) const = default;
};
// The entry used by the service manager; hidden from help.
struct ServiceRun {
  bool operator==(const ServiceRun&) const = default;
};

}  // namespace cli_commands

struct ServiceCommand {
  using Install = cli_commands::ServiceInstall;
  using Uninstall = cli_commands::ServiceUninstall;
  using Start = cli_commands::ServiceStart;
  using Stop = cli_commands::ServiceStop;
  using Restart = cli_commands::ServiceRestart;
  using Status = cli_commands::ServiceStatus;
  using Run = cli_commands::ServiceRun;

  std::variant<Install, Uninstall, Start, Stop, Restart, Status, Run> value;
  bool operator==(const ServiceCommand&) const = default;
};

namespace cli_commands {

struct Run {
  bool operator==(const Run&) const = default;
};
struct Server {
  bool operator==(const Server&) const = default;
};
struct Client {
  bool operator==(const Client&) const = default;
};
struct Service {
  ServiceCommand command;
  bool operator==(const Service&) const = default;
};
struct Fingerprint {
  bool operator==(const Fingerprint&) const = default;
};
struct Send {
  std::filesystem::path file;
  std::optional<std::string> to;
  bool operator==(const Send&) const = default;
};

}  // namespace cli_commands

// The chosen subcommand.
struct Command {
  using Run = cli_commands::Run;
  using Server = cli_commands::Server;
  using Client = cli_commands::Client;
  using Service = cli_commands::Service;
  using Fingerprint = cli_commands::Fingerprint;
  using Send = cli_commands::Send;

  std::variant<Run, Server, Client, Service, Fingerprint, Send> value;
  bool operator==(const Command&) const = default;
};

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
