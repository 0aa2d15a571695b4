// The configuration model (corvane.toml) and its reader.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/core/error.hpp"

namespace corvane {

enum class Edge : std::uint8_t { Left = 0, Right = 1, Top = 2, Bottom = 3 };

Edge opposite(Edge e);
// "left", "right", "top", "bottom".
std::string_view edge_name(Edge e);

inline constexpr std::string_view DEFAULT_LISTEN = "0.0.0.0:24850";
inline constexpr std::uint16_t DEFAULT_LOCK_KEY = 71;
inline constexpr std::uint64_t DEFAULT_CLIPBOARD_MAX_BYTES = 16777216;
inline constexpr std::string_view DEFAULT_LOG_LEVEL = "info";

struct Link {
  std::string from;
  Edge edge = Edge::Left;
  std::string to;
  bool operator==(const Link&) const = default;
};

struct ScreenPos {
  std::string name;
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const ScreenPos&) const = default;
};

struct TrustedPeer {
  std::string name;
  std::string fingerprint;
  bool operator==(const TrustedPeer&) const = default;
};

struct ServerConfig {
  std::string listen{DEFAULT_LISTEN};
  std::uint16_t lock_key = DEFAULT_LOCK_KEY;
  std::vector<Link> links;
  std::vector<ScreenPos> screens;
  std::vector<TrustedPeer> trusted_clients;
  bool operator==(const ServerConfig&) const = default;
};

struct ClientConfig {
  std::string server;
  std::optional<std::string> server_fingerprint;
  bool operator==(const ClientConfig&) const = default;
};

struct ClipboardConfig {
  bool enabled = true;
  std::uint64_t max_bytes = DEFAULT_CLIPBOARD_MAX_BYTES;
  bool operator==(const ClipboardConfig&) const = default;
};

struct FilesConfig {
  bool enabled = true;
  std::optional<std::string> download_dir;  // a path, as written
  bool operator==(const FilesConfig&) const = default;
};

struct LogConfig {
  std::string level{DEFAULT_LOG_LEVEL};
  bool operator==(const LogConfig&) const = default;
};

struct Config {
  std::string name;
  std::optional<ServerConfig> server;
  std::optional<ClientConfig> client;
  ClipboardConfig clipboard;
  FilesConfig files;
  LogConfig log;
  bool operator==(const Config&) const = default;
};

// A reader error. display() gives the position line, the source line with carets
// under the offending span, and the message, each line ending with a line feed;
// without a known position (line 0) only the message and its line feed.
struct ConfigError {
  std::string message;       // e.g. "missing field `name`"
  std::size_t line = 0;      // 1-based; 0 when no position is known
  std::size_t column = 0;    // 1-based, in characters
  std::size_t span_len = 1;  // carets under the span (at least one)
  std::string source_line;   // the document's line at `line`, without its line end
  std::string display() const;
};

// Reads the whole text of a configuration file. Checks form only.
std::expected<Config, ConfigError> parse_config(std::string_view text);

}  // namespace corvane
