// Listing this computer's monitors.
#pragma once

#include <memory>
#include <vector>

#include "corvane/platform/error.hpp"
#include "corvane/proto/types.hpp"

namespace corvane {

class MonitorSource {
 public:
  virtual ~MonitorSource() = default;
  // In the order the system reports them; an empty list is not an error.
  virtual PlatformResult<std::vector<Monitor>> list_monitors() = 0;
};

std::unique_ptr<MonitorSource> make_monitor_source();

}  // namespace corvane
