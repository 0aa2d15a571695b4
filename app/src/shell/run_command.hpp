// The run dispatch: what each subcommand (other than `service`) does.
#pragma once

#include <stop_token>

#include <asio/awaitable.hpp>

#include "corvane/core/error.hpp"
#include "shell/cli.hpp"

namespace corvane {

// run / server / client start a role, which runs until `stop` is requested (then
// success); fingerprint prints this machine's certificate fingerprint; send hands a
// file to the running instance. `service` never gets here.
asio::awaitable<Result<void>> run_command(Cli cli, std::stop_token stop);

}  // namespace corvane
