/*
 * Turns the form into two lists of messages, errors and warnings, appended in the order the checks
 * run. validate_config looks at the name first, then hands the same result object to the server or
 * the client branch. The server branch judges duplicates and neighbourhood on the grid as it would
 * be saved, but pairing on the squares as typed.
 */
#include "document/validation.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "corvane/proto/utf8.hpp"
#include "document/form_config.hpp"
#include "document/layout_grid.hpp"

namespace corvane::settings {
namespace {

std::string utf8_trimmed(std::string_view text) { return std::string(utf8::trim_white_space(text)); }

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Sorting brings equal names together, so one pass over adjacent pairs finds any repeat. The
// comparison is by exact bytes: "PC" and "pc" count as different.
bool has_duplicate_name(const std::vector<ScreenPos>& screens) {
  std::vector<std::string_view> names;
  for (const ScreenPos& p : screens) names.push_back(p.name);
  std::sort(names.begin(), names.end());
  return std::adjacent_find(names.begin(), names.end()) != names.end();
}

void check_server(const FormView& form, ConfigProblems& out) {
  const ServerConfig& server = form.server;
  // The names as saved: this computer's square with spaces around its name is a
  // duplicate of another square that bears the trimmed name.
  const std::vector<ScreenPos> grid = saved_grid(server.screens, form.name);
  if (has_duplicate_name(grid)) out.errors.push_back("Two computers in the layout have the same name.");
  for (const TrustedPeer& row : server.trusted_clients) {
    // Trimmed here because is_fingerprint rejects spaces; a blank entry is no error.
    const std::string_view fingerprint = utf8::trim_white_space(row.fingerprint);
    if (!fingerprint.empty() && !is_fingerprint(fingerprint))
      out.errors.push_back(fmt::format("The fingerprint for '{}' is not 64 hex characters.", row.name));
  }
  for (const ScreenPos& p : server.screens) {
    // Both names are untrimmed here, so this computer's own square matches and needs no pairing.
    if (p.name == form.name) continue;
    const bool paired =
        std::any_of(server.trusted_clients.begin(), server.trusted_clients.end(),
                    [&](const TrustedPeer& row) { return row.name == p.name && !row.fingerprint.empty(); });
    if (!paired)
      out.warnings.push_back(
          fmt::format("'{}' has no fingerprint on the Pairing page, so it cannot connect yet.", p.name));
  }
  // The own name must be trimmed like the grid's, or unreachable_computers would not find it and
  // would report nothing.
  for (std::string& warning : layout_warnings(grid, utf8_trimmed(form.name)))
    out.warnings.push_back(std::move(warning));
}

void check_client(const FormView& form, ConfigProblems& out) {
  if (utf8::trim_white_space(form.server_address).empty())
    out.errors.push_back("Enter the server's address (Settings \xE2\x80\xBA General).");
  // An absent fingerprint becomes an empty view, so it gets the same warning as a blank one.
  const std::string_view fingerprint =
      form.server_fingerprint ? utf8::trim_white_space(*form.server_fingerprint) : std::string_view();
  if (fingerprint.empty()) {
    out.warnings.push_back("Add the server's fingerprint on the Pairing page before connecting.");
  } else if (!is_fingerprint(fingerprint)) {
    out.errors.push_back("The server fingerprint is not 64 hex characters.");
  }
}

}  // namespace

std::vector<std::string> layout_warnings(const std::vector<ScreenPos>& grid, const std::string& own) {
  // This single message replaces one warning per computer. With A at 0, B at 1 and C at 3 in one
  // row, A and B link, so only C is named below.
  if (grid.size() >= 2 && links_from_grid(grid).empty())
    return {"No computers are next to each other, so the cursor cannot move between them."};
  std::vector<std::string> out;
  for (const std::string& name : unreachable_computers(grid, own))
    out.push_back(
        fmt::format("'{}' is not joined to this computer by neighbouring squares, so the cursor cannot "
                    "reach it.",
                    name));
  return out;
}

bool is_fingerprint(std::string_view text) {
  std::size_t digits = 0;
  for (const char c : text) {
    if (c == ':') continue;
    if (!is_hex_digit(c)) return false;
    ++digits;
  }
  // Colons are not counted: 32 pairs joined by 31 colons pass, an empty text gives 0 and fails.
  return digits == 64;
}

ConfigProblems validate_config(const FormView& form) {
  ConfigProblems out;
  if (utf8::trim_white_space(form.name).empty())
    out.errors.push_back("This computer needs a name (Settings \xE2\x80\xBA General).");
  if (form.is_server) {
    check_server(form, out);
  } else {
    check_client(form, out);
  }
  return out;
}

}  // namespace corvane::settings
