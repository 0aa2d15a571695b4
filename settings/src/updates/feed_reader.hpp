// The typed JSON reader of the update feed. It reads the two record shapes straight
// from the bytes, so that every error names where it happened in the words users of
// the feed already know:
//
//   missing field `url` at line 1 column 42
//   duplicate field `version` at line 3 column 14
//   invalid type: integer `5`, expected a string at line 1 column 13
//   invalid type: sequence, expected struct Release at line 1 column 0
//   trailing characters at line 1 column 17
//
// The reading and the positions are core's JSON reader's (corvane/core/json_reader.hpp);
// this file maps the fields to the records. Nesting is limited inside skipped values
// only.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "updates/release.hpp"

namespace corvane::settings::feed_reader {

// A whole document holding one `Release` object (white space around it allowed).
std::expected<Release, std::string> read_release(std::string_view body);

// A whole document holding one `Releases` object.
std::expected<Releases, std::string> read_releases(std::string_view body);

}  // namespace corvane::settings::feed_reader
