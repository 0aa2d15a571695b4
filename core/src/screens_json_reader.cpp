// parse_screens_state: the status file's four records read with the JSON reader,
// nesting counted from the top value; the messages carry no position (the settings
// program never shows them).
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "corvane/core/json_reader.hpp"
#include "corvane/core/json_record.hpp"
#include "corvane/core/screens_json.hpp"

namespace corvane {
namespace {

using json::Read;

// Stores a value read into `into`, or passes its error on.
template <class T, class U>
Read<void> store(Read<U> read, T& into) {
  if (!read) return std::unexpected(std::move(read.error()));
  into = std::move(*read);
  return {};
}

Read<Rect> read_rect(json::Reader& in) {
  static constexpr json::Record<4> RECT{"struct Rect", {"x", "y", "w", "h"}, 4, true};
  Rect r;
  std::int32_t* out[] = {&r.x, &r.y, &r.w, &r.h};
  auto ok = json::read_record(in, RECT, [&](std::size_t i) { return store(in.i32(), *out[i]); });
  if (!ok) return std::unexpected(std::move(ok.error()));
  return r;
}

Read<Monitor> read_monitor(json::Reader& in) {
  static constexpr json::Record<3> MONITOR{"struct Monitor", {"name", "bounds", "primary"}, 3, true};
  Monitor m;
  auto ok = json::read_record(in, MONITOR, [&](std::size_t i) {
    if (i == 0) return store(in.string(), m.name);
    if (i == 1) return store(read_rect(in), m.bounds);
    return store(in.boolean(), m.primary);
  });
  if (!ok) return std::unexpected(std::move(ok.error()));
  return m;
}

Read<MachineScreens> read_machine(json::Reader& in) {
  static constexpr json::Record<2> MACHINE{"struct MachineScreens", {"connected", "monitors"}, 2, true};
  MachineScreens m;
  auto ok = json::read_record(in, MACHINE, [&](std::size_t i) -> Read<void> {
    if (i == 0) return store(in.boolean(), m.connected);
    return in.list("a sequence", [&](std::size_t) -> Read<void> {
      auto monitor = read_monitor(in);
      if (!monitor) return std::unexpected(std::move(monitor.error()));
      m.monitors.push_back(std::move(*monitor));
      return {};
    });
  });
  if (!ok) return std::unexpected(std::move(ok.error()));
  return m;
}

// Machine names to their records; a name given twice: the later entry wins.
Read<void> read_machines(json::Reader& in, std::map<std::string, MachineScreens>& out) {
  return in.object("a map", [&](std::string& name) -> Read<void> {
    if (auto separator = in.colon(); !separator) return separator;
    auto machine = read_machine(in);
    if (!machine) return std::unexpected(std::move(machine.error()));
    out.insert_or_assign(std::move(name), std::move(*machine));
    return {};
  });
}

Read<ScreensState> read_state(json::Reader& in) {
  static constexpr json::Record<1> STATE{"struct ScreensState", {"machines"}, 1, true};
  ScreensState state;
  auto ok = json::read_record(in, STATE, [&](std::size_t) { return read_machines(in, state.machines); });
  if (!ok) return std::unexpected(std::move(ok.error()));
  return state;
}

}  // namespace

std::expected<ScreensState, std::string> parse_screens_state(std::string_view text) {
  // A byte order mark at the start is skipped (an editor may have added one), and the
  // text ends at its first NUL byte (a file left padded with zeros still reads).
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  text = text.substr(0, text.find('\0'));
  json::Reader in(text, json::Nesting::FromTop);
  auto state = in.document([&] { return read_state(in); });
  if (!state) return std::unexpected(std::move(state.error().message));
  return std::move(*state);
}

void merge_machine_screens(ScreensState& state, const std::string& name, bool connected,
                           const std::optional<std::vector<Monitor>>& monitors) {
  MachineScreens& entry = state.machines[name];
  entry.connected = connected;
  if (monitors && !monitors->empty()) entry.monitors = *monitors;
}

}  // namespace corvane
