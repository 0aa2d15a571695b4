/*
 * Builds the TOML text of a Config in two phases. The write functions open tables in a Document
 * and append key lines to their bodies, then render joins headers and bodies into one string.
 * Strings are checked as UTF-8 before they are appended, and the first failure travels up through
 * the Step results, so a caller gets either the whole text or an error. can_write_config asks
 * about the config's own strings in advance, without building any text.
 */
#include "corvane/core/config_writer.hpp"

#include <string>
#include <vector>

#include <fmt/format.h>

#include "corvane/core/toml_string.hpp"
#include "corvane/proto/utf8.hpp"

namespace corvane {
namespace {

constexpr std::string_view VALUE_ERROR = "an error occurred when writing a value";
constexpr std::string_view PATH_ERROR = "path contains invalid UTF-8 characters";

// The document as a sequence of tables in the order they were opened.
class Document {
 public:
  // Opens a table (empty path: the top level) and returns its index.
  std::size_t open(std::string path, bool array_element, std::size_t parent) {
    // NONE is larger than any index, so the bounds check also serves as the test for "no parent".
    if (parent < tables_.size()) tables_[parent].has_children = true;
    tables_.push_back({std::move(path), {}, array_element, false});
    return tables_.size() - 1;
  }
  std::size_t open_top() { return open({}, false, NONE); }

  // The reference points into tables_, and a later open() may reallocate that vector. Fetch it
  // again after opening another table, as write_server does for its own table.
  std::string& body(std::size_t table) { return tables_[table].body; }

  // Headers and bodies of the printed tables, one empty line between two.
  std::string render() const {
    std::string out;
    bool first = true;
    for (const Table& t : tables_) {
      // The top level has no header, so it prints only when it has keys. A named table with no
      // keys is left out when it has children, since a header such as [a.b] already implies [a];
      // without children it keeps its header, or it would vanish. An array element prints even
      // when empty, because its header alone makes the element exist.
      const bool printed = t.path.empty() ? !t.body.empty() : t.array_element || !t.body.empty() || !t.has_children;
      if (!printed) continue;
      if (!first) out += '\n';
      first = false;
      if (!t.path.empty()) out += t.array_element ? "[[" + t.path + "]]\n" : "[" + t.path + "]\n";
      out += t.body;
    }
    return out;
  }

  static constexpr std::size_t NONE = static_cast<std::size_t>(-1);

 private:
  struct Table {
    std::string path;
    std::string body;
    bool array_element = false;
    bool has_children = false;
  };
  // Print order is the order of opening, whatever the order in which the bodies are filled.
  std::vector<Table> tables_;
};

using Step = std::expected<void, std::string_view>;

// The check comes before the first append, so a rejected value leaves no half-written line in the
// body. The key goes out unquoted and must therefore be a valid bare TOML key.
Step write_str_field(std::string& body, std::string_view key, std::string_view value,
                     std::string_view invalid = VALUE_ERROR) {
  if (!utf8::is_valid(value)) return std::unexpected(invalid);
  body += key;
  body += " = ";
  append_toml_string(body, value);
  body += '\n';
  return {};
}

// The value is copied verbatim, with no quoting or check, so it suits only text that is already
// TOML, such as a number, true or [].
void write_raw_field(std::string& body, std::string_view key, std::string_view value) {
  body += key;
  body += " = ";
  body += value;
  body += '\n';
}

void write_enabled_field(std::string& body, bool enabled) {
  write_raw_field(body, "enabled", enabled ? "true" : "false");
}

void write_coord_field(std::string& body, std::string_view key, std::int32_t value) {
  write_raw_field(body, key, fmt::format("{}", value));
}

Step write_log_table(Document& doc, std::size_t top, const LogConfig& log) {
  const std::size_t table = doc.open("log", false, top);
  return write_str_field(doc.body(table), "level", log.level);
}

Step write_server(Document& doc, std::size_t top, const ServerConfig& server) {
  const std::size_t table = doc.open("server", false, top);
  if (auto s = write_str_field(doc.body(table), "listen", server.listen); !s) return s;
  write_raw_field(doc.body(table), "lock_key", fmt::format("{}", server.lock_key));

  // An empty list has no [[server.links]] element to show it, so it is written as an explicit
  // empty array. Screens get no such line: an empty screen list leaves no trace in the text.
  if (server.links.empty()) write_raw_field(doc.body(table), "links", "[]");
  for (const Link& link : server.links) {
    std::string& body = doc.body(doc.open("server.links", true, table));
    if (auto s = write_str_field(body, "from", link.from); !s) return s;
    if (auto s = write_str_field(body, "edge", edge_name(link.edge)); !s) return s;
    if (auto s = write_str_field(body, "to", link.to); !s) return s;
  }
  for (const ScreenPos& screen : server.screens) {
    std::string& body = doc.body(doc.open("server.screens", true, table));
    if (auto s = write_str_field(body, "name", screen.name); !s) return s;
    write_coord_field(body, "x", screen.x);
    write_coord_field(body, "y", screen.y);
  }
  // This line joins the [server] body although link and screen tables may be open by now. render
  // still prints it under [server], ahead of them, where TOML needs it.
  if (server.trusted_clients.empty()) write_raw_field(doc.body(table), "trusted_clients", "[]");
  for (const TrustedPeer& peer : server.trusted_clients) {
    std::string& body = doc.body(doc.open("server.trusted_clients", true, table));
    if (auto s = write_str_field(body, "name", peer.name); !s) return s;
    if (auto s = write_str_field(body, "fingerprint", peer.fingerprint); !s) return s;
  }
  return {};
}

Step write_document(Document& doc, const Config& config) {
  // Opened first because TOML keys without a header must stand before every table header.
  const std::size_t top = doc.open_top();
  if (auto s = write_str_field(doc.body(top), "name", config.name); !s) return s;
  if (config.server) {
    if (auto s = write_server(doc, top, *config.server); !s) return s;
  }
  if (config.client) {
    std::string& body = doc.body(doc.open("client", false, top));
    if (auto s = write_str_field(body, "server", config.client->server); !s) return s;
    if (config.client->server_fingerprint) {
      if (auto s = write_str_field(body, "server_fingerprint", *config.client->server_fingerprint); !s) return s;
    }
  }
  {
    std::string& body = doc.body(doc.open("clipboard", false, top));
    write_enabled_field(body, config.clipboard.enabled);
    write_raw_field(body, "max_bytes", fmt::format("{}", config.clipboard.max_bytes));
  }
  {
    std::string& body = doc.body(doc.open("files", false, top));
    write_enabled_field(body, config.files.enabled);
    if (config.files.download_dir) {
      if (auto s = write_str_field(body, "download_dir", *config.files.download_dir, PATH_ERROR); !s) return s;
    }
  }
  // A default level leaves the whole [log] table out, so a missing table stands for the default.
  if (!is_default_log_level(config.log.level)) return write_log_table(doc, top, config.log);
  return {};
}

}  // namespace

bool is_default_log_level(std::string_view level) { return level == DEFAULT_LOG_LEVEL; }

bool can_write_config(const Config& config) {
  const auto valid = [](std::string_view text) { return utf8::is_valid(text); };
  if (!valid(config.name)) return false;
  if (const auto& server = config.server) {
    if (!valid(server->listen)) return false;
    for (const Link& link : server->links) {
      if (!valid(link.from) || !valid(link.to)) return false;
    }
    for (const ScreenPos& screen : server->screens) {
      if (!valid(screen.name)) return false;
    }
    for (const TrustedPeer& peer : server->trusted_clients) {
      if (!valid(peer.name) || !valid(peer.fingerprint)) return false;
    }
  }
  if (const auto& client = config.client) {
    if (!valid(client->server) || !valid(client->server_fingerprint.value_or(""))) return false;
  }
  if (!valid(config.files.download_dir.value_or(""))) return false;
  // Mirrors write_document: the level is checked only when it would be written.
  return is_default_log_level(config.log.level) || valid(config.log.level);
}

std::expected<std::string, std::string> write_config_toml(const Config& config) {
  Document doc;
  // Copies the viewed error text into an owned string for the caller; the partly filled document
  // is dropped.
  if (auto s = write_document(doc, config); !s) return std::unexpected(std::string(s.error()));
  std::string out(CONFIG_HEADER);
  out += doc.render();
  return out;
}

}  // namespace corvane
