/*
 * Picks the update source and applies the daily rule, using only the values passed in.
 */
#include "updates/update_source.hpp"

namespace corvane::settings {

const std::string_view DEFAULT_UPDATES_URL = CORVANE_UPDATES_URL;

std::string effective_updates_url(const AppSettings& settings, std::string_view built_in) {
  if (settings.updates_url) return *settings.updates_url;
  return std::string(built_in);
}

bool auto_check_due(const AppSettings& settings, std::string_view today, std::string_view source) {
  // The days are compared for inequality only, so a `last_check` later than `today` also counts as
  // due.
  return settings.check_automatically && settings.last_check != today && !source.empty();
}

}  // namespace corvane::settings
