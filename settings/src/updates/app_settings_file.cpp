#include "updates/app_settings_file.hpp"

#include <toml++/toml.h>

#include <optional>
#include <span>
#include <system_error>

#include <fmt/format.h>

#include "corvane/core/atomic_file.hpp"
#include "corvane/core/file_io.hpp"
#include "document/toml_string.hpp"
#include "os_error.hpp"
#include "paths.hpp"
#include "utf8.hpp"

namespace corvane::settings {
namespace fs = std::filesystem;

namespace {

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

fs::path app_settings_path(const fs::path& config_file) {
  return config_file.parent_path() / "settings-app.toml";
}

std::string write_app_settings(const AppSettings& settings) {
  std::string out;
  append_text_line(out, "updates_url", settings.updates_url);
  out += settings.check_automatically ? "check_automatically = true\n" : "check_automatically = false\n";
  append_text_line(out, "last_check", settings.last_check);
  append_text_line(out, "skipped_version", settings.skipped_version);
  return out;
}

AppSettings parse_app_settings(std::string_view text) {
  if (!is_valid_utf8(text)) return {};
  toml::table root;
  try {
    root = toml::parse(text);
  } catch (const toml::parse_error&) {
    return {};
  }
  AppSettings out;
  if (!read_text(root, "updates_url", out.updates_url) || !read_text(root, "last_check", out.last_check) ||
      !read_text(root, "skipped_version", out.skipped_version))
    return {};
  if (const toml::node* node = root.get("check_automatically")) {
    const auto* flag = node->as_boolean();
    if (flag == nullptr) return {};
    out.check_automatically = flag->get();
  }
  return out;
}

AppSettings load_app_settings(const fs::path& config_file) {
  auto text = read_whole_file(app_settings_path(config_file));
  if (!text) return {};
  return parse_app_settings(*text);
}

std::expected<void, std::string> save_app_settings(const AppSettings& settings, const fs::path& config_file) {
  const fs::path path = app_settings_path(config_file);
  std::error_code ignored;
  if (!path.parent_path().empty()) fs::create_directories(path.parent_path(), ignored);
  const std::string text = write_app_settings(settings);
  const auto bytes = std::as_bytes(std::span(text));
  const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  if (std::error_code ec = write_file_atomically(path, data, FileAccess::Normal))
    return std::unexpected(fmt::format("could not save {}: {}", display_path(path), os_error_text(ec)));
  return {};
}

std::string utc_date(std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  sys_days day = floor<days>(now);
  if (day < sys_days{}) day = sys_days{};
  const year_month_day date{day};
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                     static_cast<unsigned>(date.day()));
}

std::string utc_today() { return utc_date(std::chrono::system_clock::now()); }

}  // namespace corvane::settings
