// Texts that come from outside (an update feed, a web server, libcurl's messages about
// them) made fit to be drawn: bounded in length whatever arrived, so that no frame has
// to measure, wrap or copy more than a screenful.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "updates/release.hpp"

namespace corvane::settings {

// Longest texts shown, in bytes.
inline constexpr std::size_t SHOWN_VERSION_BYTES = 64;  // a version, a release date
inline constexpr std::size_t SHOWN_ERROR_BYTES = 400;   // a failure text
inline constexpr std::size_t SHOWN_NOTES_BYTES = 4096;  // release notes
inline constexpr std::size_t SHOWN_NOTES_LINES = 40;

// `text` on one line: every control character (a line feed too) becomes a space,
// malformed UTF-8 becomes U+FFFD, and past `max_bytes` it is cut at a character
// boundary and ends with "…". Reads at most about `max_bytes` of `text`.
std::string one_line(std::string_view text, std::size_t max_bytes);

// `text` with its line feeds kept (a carriage return before one dropped, other
// control characters as spaces), cut with "…" after `max_lines` lines or `max_bytes`
// bytes, whichever comes first.
std::string bounded_lines(std::string_view text, std::size_t max_bytes, std::size_t max_lines);

// The newest releases the release card offers (a feed may list thousands).
inline constexpr std::size_t SHOWN_RELEASES = 10;

// A release as the card shows it: its place in the check's list (for the download,
// which takes the release itself) and its texts bounded.
struct ShownRelease {
  std::size_t index = 0;
  std::string version;   // one line, SHOWN_VERSION_BYTES
  std::string released;  // one line, SHOWN_VERSION_BYTES
  std::string notes;     // SHOWN_NOTES_BYTES, SHOWN_NOTES_LINES
};

// The first SHOWN_RELEASES of `releases` (newest first) as the card shows them.
std::vector<ShownRelease> shown_releases(const std::vector<Release>& releases);

}  // namespace corvane::settings
