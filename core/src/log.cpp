/*
 * Hands out named spdlog loggers, creating one on first use with the sinks, level and flush level
 * the default logger has at that moment.
 */
#include "corvane/core/log.hpp"

#include <string>

#include <spdlog/spdlog.h>

namespace corvane {

std::shared_ptr<spdlog::logger> logger_for(std::string_view target) {
  std::string name(target);
  if (auto found = spdlog::get(name)) return found;
  auto fallback = spdlog::default_logger();
  auto created = std::make_shared<spdlog::logger>(name, fallback->sinks().begin(), fallback->sinks().end());
  created->set_level(fallback->level());
  created->flush_on(fallback->flush_level());
  // register_logger throws when the name is already taken.
  try {
    spdlog::register_logger(created);
  } catch (const spdlog::spdlog_ex&) {
    // Another thread registered it first.
    if (auto found = spdlog::get(name)) return found;
  }
  return created;
}

}  // namespace corvane
