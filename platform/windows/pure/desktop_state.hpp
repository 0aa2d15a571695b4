// When the capture thread follows the input desktop, and when a failure is worth a warning.
// Plain functions without <windows.h>, built and tested on every platform.
#pragma once

#include <optional>
#include <string>

namespace corvane::win {

// Whether the capture thread should follow the input desktop: false when the
// input desktop could not be named, true when nothing is recorded or the names differ.
bool desktop_changed(const std::optional<std::string>& recorded, const std::optional<std::string>& input);

// Keeps the "cannot switch" warning to one line per desktop name in a row.
class FailedDesktopMemo {
 public:
  // True (and remembers `name`) when a failure on `name` should be logged.
  bool should_warn(const std::string& name);
  void clear() { last_.reset(); }

 private:
  std::optional<std::string> last_;
};

}  // namespace corvane::win
