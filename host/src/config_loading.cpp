/*
 * Turns a configuration path into a parsed configuration in fixed steps: resolve the path, read it
 * within the size limit, check the encoding, parse. The first failure ends the chain, and from
 * reading onwards it is wrapped with the path and the step that failed.
 */
#include "corvane/host/config_loading.hpp"

#include <fmt/format.h>

#include "corvane/core/file_io.hpp"
#include "corvane/host/os_error.hpp"
#include "corvane/host/paths.hpp"
#include "corvane/proto/utf8.hpp"

namespace corvane {

namespace {

// The size limit is this program's own rule, so it gets its own wording; other failures keep the
// system's text and code.
Error read_error(const std::error_code& ec) {
  if (ec == FileReadErrc::TooLarge)
    return Error(fmt::format("larger than {} bytes, the most a configuration file may hold", MAX_CONFIG_BYTES));
  return os_error(ec);
}

}  // namespace

Result<Config> load_config(const std::optional<std::filesystem::path>& config,
                           const std::optional<std::filesystem::path>& forced) {
  auto path = config_file_path(config, forced);
  if (!path) return std::unexpected(path.error());
  const std::string shown = display_path(*path);

  auto text = read_regular_file(*path, MAX_CONFIG_BYTES);
  if (!text) return std::unexpected(read_error(text.error()).context(fmt::format("reading {}", shown)));
  // Checked before parsing, so that a wrong encoding is reported as a reading error and not as a
  // syntax error.
  if (!utf8::is_valid(*text))
    return std::unexpected(Error("stream did not contain valid UTF-8").context(fmt::format("reading {}", shown)));

  auto parsed = parse_config(*text);
  if (!parsed) return std::unexpected(Error(parsed.error().display()).context(fmt::format("parsing {}", shown)));
  return std::move(*parsed);
}

Result<Config> load_config(const std::optional<std::filesystem::path>& config) {
  return load_config(config, forced_data_dir());
}

}  // namespace corvane
