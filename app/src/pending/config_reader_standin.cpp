// Stand-in until the core configuration reader is merged (see README.md): TOML
// syntax via toml++ and the few fields the shell looks at.
#include <string>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "corvane/core/config.hpp"

namespace corvane {

[[gnu::weak]] std::string ConfigError::display() const {
  if (line == 0) return message;
  return fmt::format("TOML parse error at line {}, column {}\n{}", line, column, message);
}

[[gnu::weak]] std::expected<Config, ConfigError> parse_config(std::string_view text) {
  toml::table doc;
  try {
    doc = toml::parse(text);
  } catch (const toml::parse_error& e) {
    // The description is copied because it belongs to the exception, which ends with this handler.
    return std::unexpected(ConfigError{.message = std::string(e.description()),
                                       .line = static_cast<std::size_t>(e.source().begin.line),
                                       .column = static_cast<std::size_t>(e.source().begin.column),
                                       .span_len = 1,
                                       .source_line = {}});
  }
  Config config;
  // A name that is not a string also yields no value, so name = 5 is reported as missing.
  const auto name = doc["name"].value<std::string>();
  if (!name) return std::unexpected(ConfigError{.message = "missing field `name`", .line = 0, .column = 0, .span_len = 1, .source_line = {}});
  config.name = *name;
  // Only the table's presence counts here; its contents are not read.
  if (doc["server"].is_table()) config.server = ServerConfig{};
  if (doc["client"].is_table()) {
    config.client = ClientConfig{};
    // A missing or non-string server becomes an empty string, not an error.
    config.client->server = doc["client"]["server"].value_or(std::string());
  }
  // Absent or wrongly typed values leave the Config defaults in place.
  if (auto level = doc["log"]["level"].value<std::string>()) config.log.level = *level;
  if (auto dir = doc["files"]["download_dir"].value<std::string>()) config.files.download_dir = *dir;
  return config;
}

}  // namespace corvane
