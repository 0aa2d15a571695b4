/*
 * Turns AppSettings into TOML text and back, and moves that text to and from the state file beside
 * the configuration. Saving goes through write_app_settings() and save_file(); loading goes
 * through a size-limited read and parse_app_settings(), which answers bad input with default
 * settings instead of an error. The date helpers give a day in the text form that last_check
 * holds.
 */
#include "updates/app_settings_file.hpp"

#include <toml++/toml.h>

#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "corvane/core/file_io.hpp"
#include "corvane/core/path_text.hpp"
#include "corvane/core/toml_string.hpp"
#include "corvane/host/os_error.hpp"
#include "corvane/proto/utf8.hpp"
#include "paths/save_file.hpp"

namespace corvane::settings {
namespace fs = std::filesystem;

namespace {

// An absent value writes no line, but a present empty one does, so that read_text() can tell the
// two apart again.
void append_text_line(std::string& out, std::string_view key, const std::optional<std::string>& value) {
  if (!value) return;
  out += key;
  out += " = ";
  append_toml_string(out, *value);
  out += '\n';
}

// A listed text key: absent stays absent; a string is taken; anything else spoils the file.
bool read_text(const toml::table& root, std::string_view key, std::optional<std::string>& into) {
  const toml::node* node = root.get(key);
  if (node == nullptr) return true;
  const auto* text = node->as_string();
  if (text == nullptr) return false;
  into = text->get();
  return true;
}

}  // namespace

fs::path app_settings_path(const fs::path& config_file) { return config_file.parent_path() / "settings-app.toml"; }

std::string write_app_settings(const AppSettings& settings) {
  std::string out;
  append_text_line(out, "updates_url", settings.updates_url);
  out += settings.check_automatically ? "check_automatically = true\n" : "check_automatically = false\n";
  append_text_line(out, "last_check", settings.last_check);
  append_text_line(out, "skipped_version", settings.skipped_version);
  return out;
}

AppSettings parse_app_settings(std::string_view text) {
  if (!utf8::is_valid(text)) return {};
  toml::table root;
  try {
    root = toml::parse(text);
  } catch (const toml::parse_error&) {
    return {};
  }
  AppSettings out;
  // A failure returns a fresh AppSettings and not `out`, which may already hold keys read before
  // the bad one.
  if (!read_text(root, "updates_url", out.updates_url) || !read_text(root, "last_check", out.last_check) ||
      !read_text(root, "skipped_version", out.skipped_version))
    return {};
  // Without this key the member's default, true, stands; a value such as 1 or "true" is no boolean
  // and gives the defaults for the whole file.
  if (const toml::node* node = root.get("check_automatically")) {
    const auto* flag = node->as_boolean();
    if (flag == nullptr) return {};
    out.check_automatically = flag->get();
  }
  return out;
}

AppSettings load_app_settings(const fs::path& config_file) {
  // A regular file of a sane size only: a FIFO or a device there never holds the
  // window up.
  auto text = read_regular_file(app_settings_path(config_file), MAX_APP_SETTINGS_BYTES);
  if (!text) return {};
  return parse_app_settings(*text);
}

std::expected<void, std::string> save_app_settings(const AppSettings& settings, const fs::path& config_file) {
  const fs::path path = app_settings_path(config_file);
  if (std::error_code ec = save_file(path, write_app_settings(settings)))
    return std::unexpected(fmt::format("could not save {}: {}", display_path(path), os_error_text(ec)));
  return {};
}

std::string utc_date(std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  // floor rounds towards the past, where a plain cast would round towards 1970: one hour before
  // 1970 falls on day -1, which the next line raises to day 0, 1970-01-01.
  sys_days day = floor<days>(now);
  if (day < sys_days{}) day = sys_days{};
  const year_month_day date{day};
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                     static_cast<unsigned>(date.day()));
}

std::string utc_today() { return utc_date(std::chrono::system_clock::now()); }

}  // namespace corvane::settings
