// A published release as the update feed describes it.
#pragma once

#include <expected>
#include <string>
#include <vector>

namespace corvane::settings {

struct Release {
  std::string version;   // dotted numbers
  std::string url;       // the installer; only https is ever downloaded
  std::string sha256;    // hexadecimal, compared trimmed and case-insensitively
  std::string released;  // free text, may be empty
  std::string notes;     // free text, may be empty
};

struct Releases {
  std::vector<Release> releases;  // in feed order
};

// The update check: newer releases, newest first, or why the check failed.
using UpdateResult = std::expected<std::vector<Release>, std::string>;

}  // namespace corvane::settings
