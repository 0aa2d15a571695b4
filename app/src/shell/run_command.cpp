/*
 * Takes a parsed command to the code that carries it out and hands its result back once that work
 * is over. The three role commands share start_role, which checks the configuration, loads the
 * identity and then waits on the role's coroutine. Only these receive the stop token; printing the
 * fingerprint and sending a file run to their own end.
 */
#include "shell/run_command.hpp"

#include <cstdio>

#include "common/roles.hpp"
#include "corvane/host/config_loading.hpp"
#include "corvane/host/identity.hpp"
#include "services/control/send_command.hpp"

namespace corvane {
namespace {

// The machine name used by `fingerprint` when the configuration cannot be loaded.
constexpr std::string_view FALLBACK_MACHINE_NAME = "corvane";

// At most one flag is set. With neither, a [server] section wins when the configuration has both.
asio::awaitable<Result<void>> start_role(const Cli& cli, bool server_only, bool client_only, std::stop_token stop) {
  auto config = load_config(cli.config);
  if (!config) co_return std::unexpected(config.error());
  // These two checks come before the identity is loaded, so `server` or `client` without its
  // section fails without creating one.
  if (server_only && !config->server) co_return std::unexpected(Error("config has no [server] section"));
  if (client_only && !config->client) co_return std::unexpected(Error("config has no [client] section"));
  // `run` loads (and on first use creates) the identity before looking at the sections.
  auto identity = load_identity(config->name);
  if (!identity) co_return std::unexpected(identity.error());
  // `client` must pass over this branch when the configuration also has a [server] section.
  if (config->server && !client_only)
    co_return co_await run_server(std::move(*config), std::move(*identity), std::move(stop));
  if (config->client) co_return co_await run_client(std::move(*config), std::move(*identity), std::move(stop));
  co_return std::unexpected(Error("config needs a [server] or [client] section"));
}

// A configuration that does not load is no error here; only the machine name falls back, so the
// fingerprint can be printed before a configuration exists.
asio::awaitable<Result<void>> print_fingerprint(const Cli& cli) {
  auto config = load_config(cli.config);
  const std::string name = config ? config->name : std::string(FALLBACK_MACHINE_NAME);
  auto identity = load_identity(name);
  if (!identity) co_return std::unexpected(identity.error());
  const std::string line = identity->fingerprint() + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
  co_return Result<void>{};
}

}  // namespace

// `cli` is taken by value and lives in this coroutine's frame: start_role and print_fingerprint
// hold references to it while they are awaited.
asio::awaitable<Result<void>> run_command(Cli cli, std::stop_token stop) {
  auto& command = cli.command;
  if (const auto* plain = std::get_if<PlainCommand>(&command)) {
    switch (*plain) {
      case PlainCommand::Run:
        co_return co_await start_role(cli, false, false, std::move(stop));
      case PlainCommand::Server:
        co_return co_await start_role(cli, true, false, std::move(stop));
      case PlainCommand::Client:
        co_return co_await start_role(cli, false, true, std::move(stop));
      case PlainCommand::Fingerprint:
        co_return co_await print_fingerprint(cli);
    }
  }
  if (auto* send = std::get_if<SendCommand>(&command))
    co_return co_await send_command(std::move(send->file), std::move(send->to));
  // `service` is handled by the entry before any runtime exists.
  co_return std::unexpected(Error("the service commands do not run in the runtime"));
}

}  // namespace corvane
