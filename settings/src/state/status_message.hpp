// The bottom bar's one message: green when the action succeeded, red when it failed.
#pragma once

#include <string>

namespace corvane::settings {

struct StatusMessage {
  bool ok = false;
  std::string text;
};

}  // namespace corvane::settings
