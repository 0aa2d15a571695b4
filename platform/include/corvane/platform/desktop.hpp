// Moving a thread to the current input desktop. Every thread that installs hooks,
// moves the cursor or injects input calls switch_to_input_desktop first.
// Linux has one desktop, "Default".
#pragma once

#include <string>

namespace corvane {

void switch_to_input_desktop();
std::string current_desktop_name();
bool input_desktop_changed();

}  // namespace corvane
