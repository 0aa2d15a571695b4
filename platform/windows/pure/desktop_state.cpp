// Bookkeeping of the input-desktop switch.
#include "windows/pure/desktop_state.hpp"

namespace corvane::win {

bool desktop_changed(const std::optional<std::string>& recorded, const std::optional<std::string>& input) {
  if (!input) return false;
  return !recorded || *recorded != *input;
}

bool FailedDesktopMemo::should_warn(const std::string& name) {
  // Only the latest name is kept: failures on A, A warn once, but A, B, A warn three times.
  if (last_ && *last_ == name) return false;
  last_ = name;
  return true;
}

}  // namespace corvane::win
