// Everything the settings program knows between two frames. The window owns one;
// only the GUI thread touches it. The background jobs reach it only through their
// job slots.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "corvane/core/config.hpp"
#include "corvane/proto/types.hpp"
#include "docs/doc_block.hpp"
#include "document/form_config.hpp"
#include "jobs/job_slot.hpp"
#include "paths/paths.hpp"
#include "service/main_program.hpp"
#include "service/service_status.hpp"
#include "state/page.hpp"
#include "state/status_message.hpp"
#include "system/system_info_row.hpp"
#include "updates/app_settings.hpp"
#include "updates/installer_file.hpp"
#include "updates/release.hpp"

namespace corvane::settings {

// The server fingerprint probe: the server's fingerprint, or why it could not be read.
using ProbeResult = std::expected<std::string, std::string>;

struct SettingsApp {
  Paths paths;
  Config config;           // as loaded or last saved; clipboard, files, log edited in place
  std::string saved_text;  // the configuration text that counts as saved
  // The configuration whose text saved_text is; none while saved_text is empty. The
  // writer gives each Config a text of its own, so comparing Configs compares texts.
  std::optional<Config> saved_config;
  std::optional<std::string> load_error;

  // The form.
  std::string form_name;
  bool is_server = true;
  ServerConfig form_server;  // kept with its grid while the form describes a client
  std::string form_server_address;
  std::optional<std::string> form_server_fingerprint;

  Page page = Page::Overview;
  SettingsTab settings_tab = SettingsTab::General;

  // This system has the Corvane service (Windows): its state is asked for and its
  // buttons are shown. Elsewhere corvane runs as `corvane run` and there is no service.
  bool windows_service = has_windows_service();
  ServiceStatus status;
  std::optional<std::chrono::steady_clock::time_point> last_refresh;
  std::vector<Monitor> own_monitors;
  std::optional<StatusMessage> status_message;
  // Whether the form differed from the saved text in the last frame: the first edit
  // after a success message (such as "Saved.") takes that message away.
  bool form_was_dirty = false;

  SharedJobSlot<ProbeResult> probe_job;  // null: no probe runs
  std::optional<ProbeResult> probe_result;
  SharedJobSlot<UpdateResult> update_job;
  std::optional<UpdateResult> update_result;
  std::size_t selected_release = 0;
  SharedJobSlot<DownloadResult> download_job;
  // A verified installer that could not be started (it stays on disk for the user).
  std::optional<std::filesystem::path> kept_installer;

  AppSettings app_settings;
  // The build's update source (empty: none), used while the user has chosen none.
  std::string builtin_updates_url;
  std::string update_source_text;
  std::vector<SystemInfoRow> system_info;  // collected while empty

  std::map<std::string, std::string> trust_names;  // fingerprint -> typed name
  std::string new_computer_name;
  std::optional<std::string> selected_computer;
  std::optional<std::string> dragged_computer;
  std::optional<std::size_t> dragged_cell;  // which of the grid's cells is dragged

  std::vector<DocBlock> doc_blocks;
  std::string doc_query;
  std::optional<std::size_t> doc_scroll_to;
  // The private folder "Open as Markdown" writes the guide into, once made.
  std::optional<std::filesystem::path> doc_markdown_folder;

  std::optional<std::uint32_t> logo_texture;  // the GL texture "logo", once made
};

// The form's fields, for the rules that read them.
inline FormView form_of(const SettingsApp& app) {
  return {app.form_name, app.is_server, app.form_server, app.form_server_address, app.form_server_fingerprint};
}

}  // namespace corvane::settings
