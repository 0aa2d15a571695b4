// Listing the display monitors with EnumDisplayMonitors.
#pragma once

#include "corvane/platform/monitors.hpp"

namespace corvane {

class WindowsMonitors final : public MonitorSource {
 public:
  PlatformResult<std::vector<Monitor>> list_monitors() override;
};

}  // namespace corvane
