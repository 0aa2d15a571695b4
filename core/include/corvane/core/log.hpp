// Named log targets. A target ("corvane::server", ...) is an spdlog logger of that
// name; the application's logging setup registers them with its sinks and filter.
#pragma once

#include <memory>
#include <string_view>

#include <spdlog/logger.h>

namespace corvane {

// The logger of `target`: the registered one, or a new registered logger that
// shares the default logger's sinks and level.
std::shared_ptr<spdlog::logger> logger_for(std::string_view target);

}  // namespace corvane
