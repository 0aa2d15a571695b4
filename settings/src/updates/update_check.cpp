#include "updates/update_check.hpp"

#include <algorithm>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "corvane/core/version.hpp"
#include "updates/app_settings_file.hpp"
#include "updates/feed.hpp"
#include "updates/update_source.hpp"
#include "updates/version_rule.hpp"

namespace corvane::settings {

UpdateResult check_for_updates(std::string_view source, const HttpsPolicy& policy) {
  std::vector<Release> releases;
  auto feed = fetch_url(feed_url(source, "releases.json"), policy);
  if (feed) {
    auto parsed = parse_releases(*feed);
    if (!parsed) return std::unexpected("releases.json is not valid: " + parsed.error());
    releases = std::move(parsed->releases);
  } else {
    auto latest = fetch_url(feed_url(source, "latest.json"), policy);
    if (!latest) return std::unexpected("could not reach the update server: " + latest.error());
    auto parsed = parse_release(*latest);
    if (!parsed) return std::unexpected("latest.json is not valid: " + parsed.error());
    releases.push_back(std::move(*parsed));
  }
  std::erase_if(releases, [](const Release& r) { return !compare_versions(r.version, APP_VERSION); });
  sort_releases(releases);
  return releases;
}

void update_check_worker(std::string source, SharedJobSlot<UpdateResult> slot, HttpsPolicy policy) {
  slot->store(check_for_updates(source, policy));
}

void start_update_check(SettingsApp& app, const HttpsPolicy& policy) {
  std::string source = effective_updates_url(app.app_settings);
  if (source.empty()) {
    app.update_result = std::unexpected(std::string("No update source is set."));
    return;
  }
  auto slot = std::make_shared<JobSlot<UpdateResult>>();
  try {
    std::thread(update_check_worker, std::move(source), slot, policy).detach();
  } catch (const std::system_error& e) {
    app.update_result = std::unexpected(fmt::format("could not start the update check: {}", e.what()));
    return;
  }
  app.update_job = std::move(slot);
  app.update_result.reset();
  app.app_settings.last_check = utc_today();
  (void)save_app_settings(app.app_settings, app.paths.config_file);
}

bool start_daily_update_check(SettingsApp& app) {
  if (!auto_check_due(app.app_settings, utc_today())) return false;
  start_update_check(app);
  return app.update_job != nullptr;
}

}  // namespace corvane::settings
