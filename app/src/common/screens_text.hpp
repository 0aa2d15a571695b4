// The text that describes a monitor list in the roles' log lines.
#pragma once

#include <string>
#include <vector>

#include "corvane/proto/types.hpp"

namespace corvane {

// "1920x1080 at (0,0) primary, 1280x1024 at (1920,0)"; "no monitors" when empty.
std::string describe_screens(const std::vector<Monitor>& monitors);

}  // namespace corvane
