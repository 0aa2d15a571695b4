// One key/value row of the system information list.
#pragma once

#include <string>

namespace corvane::settings {

struct SystemInfoRow {
  std::string key;
  std::string value;
};

}  // namespace corvane::settings
