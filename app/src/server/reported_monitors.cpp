/*
 * Trims a client's reported monitor list in place, first the number of entries, then the bytes of
 * each name that is left.
 */
#include "server/reported_monitors.hpp"

#include "corvane/core/log.hpp"
#include "corvane/core/log_text.hpp"
#include "corvane/proto/utf8.hpp"

namespace corvane {
namespace {

// The longest prefix of `text` within `max_bytes` that ends at a character boundary.
std::size_t cut_point(const std::string& text, std::size_t max_bytes) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t next = pos + utf8::decode(text, pos).length;
    // Stops before a character that would cross the limit: with max_bytes 64, 63 one-byte
    // characters and then a two-byte one give next = 65, so the result is 63.
    if (next > max_bytes) break;
    pos = next;
  }
  return pos;
}

}  // namespace

void limit_reported_monitors(const std::string& name, std::vector<Monitor>& monitors) {
  auto log = logger_for("corvane::server");
  if (monitors.size() > MAX_MONITORS_PER_MACHINE) {
    log->warn("client '{}' reported {} screens; only the first {} are used", loggable(name), monitors.size(),
              MAX_MONITORS_PER_MACHINE);
    monitors.resize(MAX_MONITORS_PER_MACHINE);
    monitors.shrink_to_fit();
  }
  bool cut = false;
  for (Monitor& m : monitors) {
    if (m.name.size() <= MAX_MONITOR_NAME_BYTES) continue;
    m.name.resize(cut_point(m.name, MAX_MONITOR_NAME_BYTES));
    cut = true;
  }
  // One warning covers the whole call, however many names were cut.
  if (cut)
    log->warn("client '{}' reported screen names longer than {} bytes; they are cut", loggable(name),
              MAX_MONITOR_NAME_BYTES);
}

}  // namespace corvane
