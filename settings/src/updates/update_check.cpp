/*
 * Finds the releases newer than the running program. It asks for releases.json and turns to
 * latest.json only when that request itself fails; a releases.json that arrives but does not parse
 * ends the check. The cancel flag is read again after each request, before its answer is used.
 * Both ways lead to one list, which is filtered and sorted at the end.
 */
#include "updates/update_check.hpp"

#include <algorithm>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "corvane/core/version.hpp"
#include "updates/app_settings_file.hpp"
#include "updates/feed.hpp"
#include "updates/shown_text.hpp"
#include "updates/update_source.hpp"
#include "updates/version_rule.hpp"

namespace corvane::settings {

namespace {

// A failure text, bounded: it may repeat what a server sent.
UpdateResult failure(std::string_view head, std::string_view detail) {
  // Cutting first avoids copying a long reply. One byte more than the limit is kept so that plain
  // text that is too long still overflows in one_line and gets its ellipsis.
  return std::unexpected(
      one_line(std::string(head) + std::string(detail.substr(0, SHOWN_ERROR_BYTES + 1)), SHOWN_ERROR_BYTES));
}

}  // namespace

UpdateResult check_for_updates(std::string_view source, const HttpsPolicy& policy, const std::atomic<bool>* cancel) {
  // Both requests share one time limit.
  const RequestLimits limits{cancel, std::chrono::steady_clock::now() + policy.total_timeout};
  const auto was_cancelled = [&] { return cancel != nullptr && cancel->load(); };
  std::vector<Release> releases;
  auto feed = fetch_url(feed_url(source, "releases.json"), policy, limits);
  if (was_cancelled()) return std::unexpected(std::string(CHECK_CANCELLED));
  if (feed) {
    auto parsed = parse_releases(*feed);
    if (!parsed) return failure("releases.json is not valid: ", parsed.error());
    releases = std::move(parsed->releases);
  } else {
    auto latest = fetch_url(feed_url(source, "latest.json"), policy, limits);
    if (was_cancelled()) return std::unexpected(std::string(CHECK_CANCELLED));
    // The error of the first request is dropped; the text tells why the second one failed.
    if (!latest) return failure("could not reach the update server: ", latest.error());
    auto parsed = parse_release(*latest);
    if (!parsed) return failure("latest.json is not valid: ", parsed.error());
    releases.push_back(std::move(*parsed));
  }
  // An equal version goes too, as the comparison is strict. An empty list is a success: nothing is
  // newer.
  std::erase_if(releases, [](const Release& r) { return !compare_versions(r.version, APP_VERSION); });
  sort_releases(releases);
  return releases;
}

void update_check_worker(std::string source, SharedJobSlot<UpdateResult> slot, HttpsPolicy policy) {
  slot->store(check_for_updates(source, policy, &slot->cancel_flag()));
}

}  // namespace corvane::settings
