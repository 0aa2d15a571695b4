// The update feed: `releases.json` (every release) and `latest.json` (one release)
// at an update source, and the address of each.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "updates/release.hpp"

namespace corvane::settings {

// The body of `releases.json`; the reader's error text when it does not hold exactly
// one object of that shape (see feed_reader.hpp for the texts and their positions).
std::expected<Releases, std::string> parse_releases(std::string_view body);

// The body of `latest.json` (or one release object).
std::expected<Release, std::string> parse_release(std::string_view body);

// The address of `file` ("releases.json" or "latest.json") at `source`: a source
// ending in ".json" is used as it is for both; otherwise its trailing slashes are
// dropped and "/" and the file name appended.
std::string feed_url(std::string_view source, std::string_view file);

// An independent copy of a release.
Release clone_release(const Release& release);

}  // namespace corvane::settings
