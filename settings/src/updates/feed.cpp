/*
 * Joins the feed's public calls to their work: parsing is passed on to feed_reader, and the
 * addresses are put together here.
 */
#include "updates/feed.hpp"

#include <fmt/format.h>

#include "updates/feed_reader.hpp"

namespace corvane::settings {

std::expected<Releases, std::string> parse_releases(std::string_view body) { return feed_reader::read_releases(body); }

std::expected<Release, std::string> parse_release(std::string_view body) { return feed_reader::read_release(body); }

// "base//" and "latest.json" give "base/latest.json"; "base/my.json" comes back unchanged.
std::string feed_url(std::string_view source, std::string_view file) {
  if (source.ends_with(".json")) return std::string(source);
  while (source.ends_with('/')) source.remove_suffix(1);
  return fmt::format("{}/{}", source, file);
}

Release clone_release(const Release& release) { return release; }

}  // namespace corvane::settings
