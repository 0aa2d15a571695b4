// Linux has one desktop: nothing to switch.
#include "corvane/platform/desktop.hpp"

namespace corvane {

void switch_to_input_desktop() {}
std::string current_desktop_name() { return "Default"; }
bool input_desktop_changed() { return false; }

}  // namespace corvane
